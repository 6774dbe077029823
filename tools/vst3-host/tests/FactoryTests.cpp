// The bundle's entry points, factory and compatibility class, as a host sees them.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "platform/vst3/IPluginCompatibility.h"

#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>

#include <cstring>

using namespace Steinberg;

namespace
{

// Looks the entry point up by name, as a host does, and gives null when the symbol is missing.
// Each successful call hands the caller one counted reference, which the caller must release.
IPluginFactory* callGetPluginFactory()
{
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(sharedModule().getHandle(), "GetPluginFactory"));
    return get != nullptr ? get() : nullptr;
}

} // namespace

TEST(Vst3Factory, BundleExportsTheLinuxEntryPointsOnly)
{
    // dlsym on this handle searches the plug-in library and its dependencies, not the test
    // program, so the program's own main cannot be found by mistake in the last lookup.
    void* handle = sharedModule().getHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "GetPluginFactory"), nullptr);
    EXPECT_NE(dlsym(handle, "ModuleEntry"), nullptr);
    EXPECT_NE(dlsym(handle, "ModuleExit"), nullptr);
    // A shared library's "main" could collide with the host program's.
    EXPECT_EQ(dlsym(handle, "main"), nullptr);
    // A host is given the bundle folder, and the library to load lies below it in the folder named
    // after the architecture.
    EXPECT_EQ(Vst3HostModule::resolveLibraryPath(NIMBRA_VST3_BUNDLE_PATH),
              std::string(NIMBRA_VST3_BUNDLE_PATH) + "/Contents/x86_64-linux/Nimbra.so");
}

TEST(Vst3Factory, ModuleEntryAndExitNest)
{
    void* handle = sharedModule().getHandle();
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_TRUE(entry != nullptr && exit != nullptr);
    // This is a second entry on a module that sharedModule() has already entered, so the exit
    // below must balance it and nothing more. One exit too many would close the module for the
    // tests that follow.
    EXPECT_TRUE(entry(handle));
    EXPECT_TRUE(exit());
    // The shared module's own entry is still open: the factory keeps working.
    EXPECT_EQ(sharedModule().getFactory()->countClasses(), 3);
}

TEST(Vst3Factory, SecondCallReturnsTheSameFactoryWithOneMoreReference)
{
    IPluginFactory* first = callGetPluginFactory();
    IPluginFactory* second = callGetPluginFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, sharedModule().getFactory());
    // Module + two calls hold three references: adding one answers four.
    EXPECT_EQ(first->addRef(), 4u);
    // Undoes the addRef above and the two calls. Both pointers are the same object, so the order
    // is free, and only the module's reference remains. A reference left behind here would spoil
    // the exact count if the test ran again in this process.
    first->release();
    second->release();
    first->release();
}

TEST(Vst3Factory, FactoryInformation)
{
    // Starts zeroed, so a text the factory leaves unwritten reads as empty and fails the length
    // checks.
    PFactoryInfo info{};
    ASSERT_EQ(sharedModule().getFactory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Halcyra");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_GT(std::strlen(info.url), 0u);
    EXPECT_GT(std::strlen(info.email), 0u);
}

TEST(Vst3Factory, ListsThreeClassesInOrder)
{
    IPluginFactory* factory = sharedModule().getFactory();
    IPtr<IPluginFactory2> factory2;
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);
    // queryInterface has written an already counted pointer straight into the IPtr. take() empties
    // it without releasing and owned() adopts the pointer without adding a reference, so exactly
    // one release follows at the end of the scope.
    factory2 = owned(factory2.take());
    ASSERT_EQ(factory->countClasses(), 3);

    struct Expected
    {
        const char* category;
        const char* name;
        const char* subCategories;
    };
    // The order is part of what is checked: the tests below fetch the compatibility class by index
    // 0, the processor by 1 and the controller by 2.
    const Expected expected[] = {{"Plugin Compatibility Class", "Nimbra", ""},
                                 {"Audio Module Class", "Nimbra", "Instrument|Synth"},
                                 {"Component Controller Class", "NimbraController", ""}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        PClassInfo2 info{};
        ASSERT_EQ(factory2->getClassInfo2(i, &info), kResultOk);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_STREQ(info.subCategories, expected[i].subCategories);
        // The classes leave their vendor empty; the name stands in the factory's own information.
        EXPECT_STREQ(info.vendor, "");
        EXPECT_STREQ(info.version, "2.8.7c");
        EXPECT_STREQ(info.sdkVersion, "VST 3.7.8");
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(info.classFlags, 0u);
    }
    // Index 3 is one past the last of three classes and must be refused.
    PClassInfo2 beyond{};
    EXPECT_NE(factory2->getClassInfo2(3, &beyond), kResultOk);

    IPtr<IPluginFactory3> factory3;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3)), kResultOk);
    factory3 = owned(factory3.take());
    PClassInfoW wide{};
    ASSERT_EQ(factory3->getClassInfoUnicode(2, &wide), kResultOk);
    EXPECT_EQ(toUtf8(wide.name), "NimbraController");
}

TEST(Vst3Factory, ProcessorNamesTheControllerClass)
{
    IPluginFactory* factory = sharedModule().getFactory();
    PClassInfo processorInfo{};
    PClassInfo controllerInfo{};
    ASSERT_EQ(factory->getClassInfo(1, &processorInfo), kResultOk);
    ASSERT_EQ(factory->getClassInfo(2, &controllerInfo), kResultOk);
    Vst::IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(processorInfo.cid, Vst::IComponent::iid,
                                      reinterpret_cast<void**>(&component)),
              kResultOk);
    // The id the processor reports must equal the one in the class list, since a host creates the
    // matching controller from it.
    TUID controllerClass = {};
    EXPECT_EQ(component->getControllerClassId(controllerClass), kResultOk);
    EXPECT_TRUE(FUnknownPrivate::iidEqual(controllerClass, controllerInfo.cid));
    component->release();

    // Starts as a non-null dummy, so the null check below proves that the failing call cleared the
    // pointer.
    void* nothing = reinterpret_cast<void*>(1);
    TUID unknown = {1, 2, 3};
    EXPECT_NE(factory->createInstance(unknown, FUnknown::iid, &nothing), kResultOk);
    EXPECT_EQ(nothing, nullptr);
}

TEST(Vst3Factory, CompatibilityJsonMapsTheVst2Id)
{
    IPluginFactory* factory = sharedModule().getFactory();
    PClassInfo compatibilityInfo{};
    PClassInfo processorInfo{};
    ASSERT_EQ(factory->getClassInfo(0, &compatibilityInfo), kResultOk);
    ASSERT_EQ(factory->getClassInfo(1, &processorInfo), kResultOk);

    IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ(factory->createInstance(compatibilityInfo.cid, IPluginCompatibility::iid,
                                      reinterpret_cast<void**>(&compatibility)),
              kResultOk);
    ASSERT_NE(compatibility, nullptr);

    IPtr<MemoryStream> stream = owned(new MemoryStream());
    ASSERT_EQ(compatibility->getCompatibilityJSON(stream), kResultOk);
    // The length is passed because the stream's bytes need not end in a zero.
    const std::string json(stream->getData(), static_cast<size_t>(stream->getSize()));

    // Holds 32 hex digits, two for each of the id's 16 bytes, and the closing zero.
    char processorId[33] = {};
    FUID::fromTUID(processorInfo.cid).toString(processorId);
    // "VST" as 565354, "Kstr" as 4B737472, "nimbra" in lower-case ASCII, three zero bytes.
    const std::string expected =
        std::string("[\n\t{\n\t\t\"New\": \"") + processorId +
        "\",\n\t\t\"Old\": [\n\t\t\t\"5653544B7374726E696D627261000000\"\n\t\t]\n\t}\n]\n";
    // Compares the text byte for byte, so a change of tabs or line breaks in the JSON fails too.
    // The new id comes from the class list, while the old one is fixed.
    EXPECT_EQ(json, expected);

    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(compatibility->queryInterface(Vst::IComponent::iid, &other), kNotImplemented);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(compatibility->getCompatibilityJSON(nullptr), kInvalidArgument);
    compatibility->release();
}
