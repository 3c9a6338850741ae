/*
 * Loads the C maths library by name, calls a function through the looked-up pointer, then checks
 * that an empty wrapper answers null for a symbol.
 */
#include "platform/posix/SharedLibrary.h"

#include <utility>

#include <gtest/gtest.h>

TEST(SharedLibrary, ResolvesSymbolsOfALoadedLibrary) {
    platform::SharedLibrary library("libm.so.6");
    ASSERT_TRUE(library.isLoaded());
    const auto cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);

    // Moving hands the library over and leaves the source empty, so one wrapper at a time reports
    // it as loaded.
    platform::SharedLibrary moved(std::move(library));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(moved.isLoaded());
    moved.release();
    EXPECT_FALSE(moved.isLoaded());
    EXPECT_EQ(moved.symbol("cos"), nullptr);
}

TEST(SharedLibrary, MissingLibraryIsEmpty) {
    const platform::SharedLibrary library("/nonexistent/libMTS.so");
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.symbol("MTS_HasMaster"), nullptr);
}
