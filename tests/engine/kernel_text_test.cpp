#include "kernel_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

TEST(KernelText, EmbeddedStringIsTheFileByteForByte)
{
    std::ifstream in(KELVA_KERNEL_TEXT_PATH, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << KELVA_KERNEL_TEXT_PATH;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ASSERT_GT(file.size(), 0u);
    ASSERT_EQ(vgx::kKernelTextLength, file.size());
    EXPECT_EQ(0, std::memcmp(vgx::kKernelText, file.data(), file.size()));
    EXPECT_EQ('\0', vgx::kKernelText[vgx::kKernelTextLength]);
    // The run-time compilers take the text as a C string: a NUL inside it would cut it short.
    EXPECT_EQ(vgx::kKernelTextLength, std::strlen(vgx::kKernelText));
}
