#pragma once

// Keeps a folder that tests share as it was: what a test adds below it goes again when the test ends.

#include <filesystem>
#include <set>
#include <system_error>

/**
    Remembers what lies below a folder when made; forget() (and the destructor) removes whatever was
    added below it since, files and folders alike. What was there before stays, changed or not.
*/
class AddedFilesRemover
{
public:
    AddedFilesRemover() = default;
    explicit AddedFilesRemover(const std::filesystem::path& folder) { watch(folder); }
    ~AddedFilesRemover() { forget(); }
    AddedFilesRemover(const AddedFilesRemover&) = delete;
    AddedFilesRemover& operator=(const AddedFilesRemover&) = delete;

    /** Removes what was added below the folder watched so far, then watches folder. */
    void watch(const std::filesystem::path& folder)
    {
        forget();
        root = folder;
        std::error_code ignored;
        rootExisted = std::filesystem::exists(root, ignored);
        if (rootExisted)
            for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
                kept.insert(it->path());
    }

    /** Removes what was added below the folder since it was watched; the folder itself stays if it was there. */
    void forget()
    {
        if (root.empty()) return;
        std::error_code ignored;
        std::set<std::filesystem::path> added;
        if (std::filesystem::exists(root, ignored))
            for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
                if (kept.count(it->path()) == 0) added.insert(it->path());
        // Deepest first: a new folder goes with all it holds, an old one keeps what it had.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            std::filesystem::remove_all(*it, ignored);
        if (!rootExisted) std::filesystem::remove_all(root, ignored);
        root.clear();
        kept.clear();
    }

private:
    std::filesystem::path root;
    bool rootExisted = false;
    std::set<std::filesystem::path> kept;
};
