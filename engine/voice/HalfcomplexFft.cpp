#include "engine/voice/HalfcomplexFft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <utility>

namespace
{
std::mutex& planMutex()
{
    static std::mutex mutex;
    return mutex;
}

/** The forward and backward plan of size n, made on first use. */
std::pair<fftw_plan, fftw_plan> plansFor(int n)
{
    std::lock_guard<std::mutex> lock(planMutex());
    // The plans live until the process ends, then go with the map.
    struct PlanMap : std::map<int, std::pair<fftw_plan, fftw_plan>>
    {
        ~PlanMap()
        {
            for (auto& [size, pair] : *this)
            {
                fftw_destroy_plan(pair.first);
                fftw_destroy_plan(pair.second);
            }
        }
    };
    static PlanMap plans;
    auto found = plans.find(n);
    if (found != plans.end()) return found->second;
    // Estimate mode leaves the arrays untouched; they only fix the plans' layout.
    std::vector<double> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    const fftw_plan forward = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, flags);
    const fftw_plan backward = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_HC2R, flags);
    return plans[n] = {forward, backward};
}

void execute(void* plan, const std::vector<double>& from, std::vector<double>& to, int n)
{
    // The backward transform may overwrite its input: it always works on a copy.
    std::vector<double> input(from.begin(), from.begin() + n);
    to.resize(size_t(n));
    fftw_execute_r2r(static_cast<fftw_plan>(plan), input.data(), to.data());
}
} // namespace

HalfcomplexFft::HalfcomplexFft(int size) : n(size)
{
    const auto plans = plansFor(size);
    forwardPlan = plans.first;
    backwardPlan = plans.second;
}

void HalfcomplexFft::forward(const std::vector<double>& samples, std::vector<double>& spectrum) const
{
    execute(forwardPlan, samples, spectrum, n);
}

void HalfcomplexFft::backward(const std::vector<double>& spectrum, std::vector<double>& samples) const
{
    execute(backwardPlan, spectrum, samples, n);
}
