#pragma once

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "plugin/ProjectObjectIndex.h"

/** The real editor over the instance's search indexes built from the data folder (and released afterwards). */
class IndexedEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
    }
    /** Builds the multi, patch and soundsource indexes from the data folder as it is now. */
    void buildIndexes()
    {
        ObjectIndexBuilder::installLibraryBuilder();
        ZuzavUvivurEngine::releaseSearchIndexes();
        master().buildSearchIndexes();
        ASSERT_TRUE(master().waitForSearchIndexes());
    }
};
