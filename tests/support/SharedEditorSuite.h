#pragma once

#include <gtest/gtest.h>

// A suite whose tests share one `Editor` (a type with a default constructor and `bool tickUntilReady()`):
// opening an editor over a preset library costs far more than a test, so it is made once per suite, before
// its first test, and goes after its last. A test's SetUp asserts `ready` before it uses the editor.
template <class Editor> class SharedEditorSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        editor = new Editor();
        ready = editor->tickUntilReady();
    }
    static void TearDownTestSuite() {
        delete editor;
        editor = nullptr;
    }

    static inline Editor* editor = nullptr;
    static inline bool ready = false;
};
