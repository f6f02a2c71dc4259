// The embedded PTX module: what the driver and the launches rely on.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "cuda_ptx.h"

namespace {

std::string ptx()
{
    return std::string(vgx::kCudaPtx, vgx::kCudaPtxLength);
}

// The parameter list of an entry, one ".param" declaration per line.
std::string parameters(const std::string& text, const std::string& entry)
{
    const size_t start = text.find(".visible .entry " + entry + "(");
    if (start == std::string::npos) return "";
    const size_t open = text.find('(', start);
    const size_t close = text.find(')', open);
    std::string list = text.substr(open + 1, close - open - 1);
    // Parameter names differ between compilers; the types and order are the contract.
    list = std::regex_replace(list, std::regex(entry + "_param_[0-9]+"), "p");
    list = std::regex_replace(list, std::regex("[ \t]+"), " ");
    list = std::regex_replace(list, std::regex("\n ?"), "\n");
    return list;
}

class CudaPtx : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vgx::kCudaPtxLength == 0) GTEST_SKIP() << "this build has no CUDA compiler";
    }
};

TEST_F(CudaPtx, TargetsSm52With64BitAddresses)
{
    const std::string text = ptx();
    EXPECT_EQ(text.size(), std::char_traits<char>::length(vgx::kCudaPtx)); // one NUL-terminated text
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\\.version [0-9]+\\.[0-9]+\n")));
    EXPECT_NE(text.find("\n.target sm_52\n"), std::string::npos);
    EXPECT_NE(text.find("\n.address_size 64\n"), std::string::npos);
    // Kernel-text functions are inlined into the entries or defined in the module:
    // nothing may be left for a linker the driver does not run.
    EXPECT_EQ(text.find(".extern .func"), std::string::npos);
}

TEST_F(CudaPtx, EntriesTakeTheParameterBlockByValue)
{
    const std::string text = ptx();
    EXPECT_EQ(parameters(text, "kelva_highlights_cuda"),
              "\n.param .align 4 .b8 p[520],\n.param .u64 p,\n.param .u64 p,\n.param .u32 p\n");
    EXPECT_EQ(parameters(text, "kelva_render_cuda"),
              "\n.param .align 4 .b8 p[520],\n.param .u64 p,\n.param .u64 p,\n.param .u64 p,\n.param .u32 p\n");
}

} // namespace
