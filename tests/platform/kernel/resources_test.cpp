/*
 * Builds a table of two resources, a bitmap under a numeric id and raw data under a name, and
 * checks that the resource calls find them through the process's own module. The locked data is
 * expected to be the table's own bytes, and absent entries give null or zero.
 */
#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

const unsigned char kPicture[] = {1, 2, 3, 4, 5};
// sizeof kText counts the terminating NUL, six bytes, so the locked data can be compared as a C
// string.
const char kText[] = "named";
const ResourceEntry kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(111), kPicture, sizeof kPicture},
    {RT_RCDATA, "Greeting", kText, sizeof kText},
};
const ResourceTable kTable(kResources, 2);

TEST(Resources, FoundByIdAndByCaseBlindName)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC bitmap = FindResourceA(self, MAKEINTRESOURCE(111), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SizeofResource(self, bitmap), sizeof kPicture);
    EXPECT_EQ(LockResource(LoadResource(self, bitmap)), static_cast<const void *>(kPicture));

    HRSRC named = FindResourceA(self, "GREETING", RT_RCDATA);
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(static_cast<const char *>(LockResource(LoadResource(self, named))), "named");
}

TEST(Resources, MissingOnesAreNull)
{
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(112), RT_BITMAP), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(111), RT_RCDATA), nullptr); // type matters
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

} // namespace
