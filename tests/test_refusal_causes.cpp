// Every cause of a refusal, one small file each (tests/fixtures/refusals/,
// listed with their sentences in causes.txt, which the Python package's
// tests read too): the library refuses the file and leaves the handle
// alone, and the tool fails naming the file and the cause.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "zidovave/zidovave.h"

namespace zv::test {
namespace {

struct Refusal {
    std::string file;
    std::string sentence;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.file; }

std::vector<Refusal> Refusals() {
    std::vector<Refusal> out;
    std::ifstream index(FixturePath("refusals/causes.txt"));
    for (std::string line; std::getline(index, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

// The tool's exit status and what it wrote to standard error (or, with
// `json`, to standard output).
std::pair<int, std::string> ToolInfo(const std::string& path, bool json = false) {
    const std::string command = std::string(ZV_TOOL) + (json ? " info --json '" + path + "' 2>/dev/null"
                                                             : " info '" + path + "' 2>&1 >/dev/null");
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char piece[256];
    while (pipe != nullptr && std::fgets(piece, sizeof piece, pipe) != nullptr) text += piece;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

class RefusalCause : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalCause, LibraryRefusesAndTheToolNamesTheCause) {
    const std::string path = FixturePath("refusals/" + GetParam().file);
    void* handle = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(KtAudioOpenA(path.c_str(), 1, 8000, 16, &handle), 0);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1));
    const auto [status, text] = ToolInfo(path);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(GetParam().file + ": " + GetParam().sentence), std::string::npos) << text;
    // A format or layout the readers do not handle is unsupported; a file
    // that lacks what a recording has is no recording.
    const std::string& sentence = GetParam().sentence;
    const bool unsupported = sentence.size() > 14 && sentence.compare(sentence.size() - 14, 14, " not supported") == 0;
    const std::string kind = unsupported ? "unsupported" : "not_a_recording";
    const std::string json = ToolInfo(path, true).second;
    EXPECT_NE(json.find("\"kind\":\"" + kind + "\""), std::string::npos) << json;
}

TEST(RefusalCauses, EveryCauseHasItsFile) { EXPECT_GE(Refusals().size(), 19u); }

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusalCause, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return info.param.file.substr(0, info.param.file.find('.'));
                         });

}  // namespace
}  // namespace zv::test
