// The decoder's kernels and the decoder as a whole, on the kinds of blocks a
// diskette image gives: expand_runs on fill-heavy, literal-heavy and real
// blocks, the unscrambling (against the plain word-by-word form), and
// decode_blocks over the set of a 1.44 MB diskette read from its files.
//
// The "real" image is a 1.44 MB FAT diskette made by mkfs.fat and mtools,
// holding a text file and part of an executable, the rest empty; when the
// tools are missing the benchmarks that need it are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "block_encoder.h"
#include "console/catalogue.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "diskregen/text.h"
#include "image_writer.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kKey = 0x9A3C;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A directory of this process's own, removed at exit.
const std::string& work_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/diskregen-bench-XXXXXX";
        std::string d = mkdtemp(tmpl) != nullptr ? tmpl : "";
        if (!d.empty()) std::atexit([] { std::filesystem::remove_all(work_dir()); });
        return d;
    }();
    return dir;
}

// The raw 1.44 MB image described above (empty when it could not be made).
const std::vector<uint8_t>& real_image() {
    static const std::vector<uint8_t> image = [] {
        const std::string d = work_dir();
        if (d.empty()) return std::vector<uint8_t>{};
        std::vector<uint8_t> text;
        const std::vector<uint8_t> licence = read_file("/usr/share/common-licenses/GPL-3");
        while (!licence.empty() && text.size() < 300000) text.insert(text.end(), licence.begin(), licence.end());
        std::vector<uint8_t> program = read_file("/proc/self/exe");
        if (program.size() > 500000) program.resize(500000);
        if (!write_file(d + "/README.TXT", text) || !write_file(d + "/PROGRAM.EXE", program))
            return std::vector<uint8_t>{};
        const std::string cmd = "cd " + d + " && mkfs.fat -C -i 12345678 floppy.img 1440 >/dev/null 2>&1" +
                                " && mcopy -i floppy.img README.TXT PROGRAM.EXE :: >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return std::vector<uint8_t>{};
        return read_file(d + "/floppy.img");
    }();
    return image;
}

// The decoded image stream of that image, made once (empty when there is no
// image).
const std::vector<uint8_t>& real_image_stream() {
    static const std::vector<uint8_t> stream = [] {
        std::vector<uint8_t> out;
        std::string reason;
        const std::vector<uint8_t>& raw = real_image();
        if (raw.empty() || !image_stream_from_raw(raw, &out, &reason)) out.clear();
        return out;
    }();
    return stream;
}

// The run-length code of each block of the image's data stream, taken out
// of their frames and unscrambled, as expand_runs meets them.
std::vector<std::vector<uint8_t>> codes_of(const std::vector<uint8_t>& image_stream) {
    std::vector<uint8_t> data = encode_data_stream(image_stream, kKey);
    std::vector<std::vector<uint8_t>> codes;
    for (size_t at = 4; at + 2 <= data.size();) {
        uint16_t length = get_u16(&data[at]);
        std::vector<uint8_t> code(data.begin() + static_cast<long>(at) + 2,
                                  data.begin() + static_cast<long>(at) + 2 + length);
        unscramble_block(kKey, code.data(), code.data(), length);
        codes.push_back(std::move(code));
        at += 2 + length + 4;
    }
    return codes;
}

void expand_all(benchmark::State& state, const std::vector<std::vector<uint8_t>>& codes) {
    std::vector<uint8_t> dst(kMaxBlockExpansion);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& code : codes) {
            int32_t n = expand_runs(code.data(), dst.data(), static_cast<uint16_t>(code.size()),
                                    kMaxBlockExpansion);
            benchmark::DoNotOptimize(n);
            bytes += n;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);  // image bytes written
}

// Sectors of a few repeated bytes with short changes between them, as
// formatted but unused diskettes and tables of a file system give.
void BM_expand_runs_fill_heavy(benchmark::State& state) {
    std::vector<uint8_t> image(16 * kMaxBlockExpansion);
    for (size_t i = 0; i < image.size(); ++i) image[i] = (i % 700 < 690) ? static_cast<uint8_t>(i / 4096) : static_cast<uint8_t>(i);
    expand_all(state, codes_of(image));
}

void BM_expand_runs_literal_heavy(benchmark::State& state) {
    expand_all(state, codes_of(bench_noise(16 * kMaxBlockExpansion)));
}

void BM_expand_runs_real(benchmark::State& state) {
    const std::vector<uint8_t>& stream = real_image_stream();
    if (stream.empty()) {
        state.SkipWithError("no 1.44 MB image (mkfs.fat and mcopy needed)");
        return;
    }
    expand_all(state, codes_of(stream));
}

// The plain form: one word at a time.
void unscramble_word_by_word(uint16_t key, const uint8_t* src, uint8_t* dst, uint16_t length) {
    uint16_t i = 0;
    for (; i + 1 < length; i += 2) put_u16(dst + i, static_cast<uint16_t>(get_u16(src + i) - key));
    if (i < length) dst[i] = static_cast<uint8_t>(src[i] - (key & 0xFF));
}

// One 16 KiB block unscrambled in place, again and again, by unscramble.
template <typename Unscramble>
void unscramble_all(benchmark::State& state, Unscramble unscramble) {
    std::vector<uint8_t> block = bench_noise(kMaxBlockLength);
    for (auto _ : state) {
        unscramble(kKey, block.data(), block.data(), kMaxBlockLength);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMaxBlockLength);
}

void BM_unscramble_block(benchmark::State& state) { unscramble_all(state, unscramble_block); }

void BM_unscramble_word_by_word(benchmark::State& state) { unscramble_all(state, unscramble_word_by_word); }

// decode_blocks over the whole set of the real image, in one file and in
// ten: the set opened (file 1 checked), every block read from the files,
// checked, unscrambled and expanded into one decode buffer's worth at a time.
void BM_decode_blocks_set(benchmark::State& state) {
    const std::vector<uint8_t>& stream = real_image_stream();
    if (stream.empty()) {
        state.SkipWithError("no 1.44 MB image (mkfs.fat and mcopy needed)");
        return;
    }
    std::string reason;
    const int files = static_cast<int>(state.range(0));
    const std::vector<uint8_t> data = encode_data_stream(stream, kKey);
    const uint32_t share = files == 1 ? 0 : static_cast<uint32_t>(data.size() / files + 1);
    const std::string dir = work_dir() + "/set" + std::to_string(files);
    std::filesystem::create_directories(dir);
    const std::string program = dir + "/MKDISK";
    DataSetFiles set;
    if (!build_data_set(program, read_file("/proc/self/exe"), {'P', '\n'}, data, share, 0x5F000000, &set,
                        &reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    for (size_t i = 0; i < set.paths.size(); ++i) write_file(set.paths[i], set.contents[i]);

    auto rs = std::make_unique<RunState>();
    std::vector<uint8_t> dest(63488);
    int64_t bytes = 0;
    for (auto _ : state) {
        *rs = RunState{};
        fill_message_catalogue(*rs);
        copy_text(rs->program_path, kPathMax, program.c_str());
        copy_text(rs->program_dir, kPathMax, (dir + "/").c_str());
        copy_text(rs->program_name, kNameMax, "MKDISK");
        copy_text(rs->program_file_name, kNameMax, "MKDISK");
        rs->source_drive = 2;
        if (open_data_file_set(*rs, rs->program_path) != 0) {
            state.SkipWithError("the set did not open");
            break;
        }
        rs->block_buffer = static_cast<uint8_t*>(host_far_alloc(kBlockBufferSize));
        uint8_t words[4];
        const bool keyed = read_data_stream(*rs, words, 2) == 2 && read_data_stream(*rs, words + 2, 2) == 2;
        rs->unscramble_key = get_u16(words);
        int32_t n = keyed ? 0 : -1;
        while (keyed && (n = decode_blocks(*rs, dest.data(), static_cast<uint16_t>(dest.size()))) > 0) bytes += n;
        host_far_free(rs->block_buffer);
        release_data_file_set(*rs);
        // A failed decode would otherwise pass for a fast one.
        if (n < 0) {
            state.SkipWithError("the set did not decode");
            break;
        }
    }
    state.SetBytesProcessed(bytes);  // image bytes decoded
}

}  // namespace

BENCHMARK(BM_expand_runs_fill_heavy);
BENCHMARK(BM_expand_runs_literal_heavy);
BENCHMARK(BM_expand_runs_real);
BENCHMARK(BM_unscramble_block);
BENCHMARK(BM_unscramble_word_by_word);
BENCHMARK(BM_decode_blocks_set)->Arg(1)->Arg(10);
