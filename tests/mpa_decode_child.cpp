// Decodes an MPEG audio file through the decoding context and writes its
// samples (16-bit, native order) to the standard output; a child process of
// the tests that compare decodings made in separate processes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "mpa_test_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    zv::test::MemoryInput input(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    zv::file::CMpaContext* context = zv::test::OpenMemory(&input);
    if (context == nullptr) return 1;
    int32_t status = 0;
    const std::vector<int16_t> samples = zv::test::DecodeAll(context, 4096, &status);
    zv::file::MpaClose(context);
    const size_t written = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), stdout);
    return status == zv::file::MPA_END && written == samples.size() ? 0 : 1;
}
