// zorvanel-prepare's decoder runs in a process of its own, held to caps:
// each way that process can fail ends the run with its own line, exit
// status -1 and no file written, and what the filter forbids stays
// forbidden. A build of the preparer with test hooks makes the child fail
// on purpose; a preloaded library makes starting it fail. The same table
// runs against the Windows build's hooked preparer under Wine, where the
// lines name the child's exception and what Wine does not hold of the Job
// object skips.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "picture_files.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

namespace fs = std::filesystem;

// A crash as the child ends on it: under the sanitizers, their own report
// and abort.
#if defined(ZORVANEL_SANITIZED)
constexpr char kCrashLine[] = "Error: Picture's decoder stopped: in.png: Aborted";
#else
constexpr char kCrashLine[] = "Error: Picture's decoder stopped: in.png: Segmentation fault";
#endif

struct ChildCase {
    const char* name;
    const char* environment; // NAME=value
    const char* line;        // the whole error line, or "" for success
    // The Windows program's line, where it differs; nullptr where the case
    // cannot be made there.
    const char* windows_line;
    // The Windows child's line where the job did not hold it (Wine), which
    // skips the case.
    const char* unheld_line;
};

// The line of a Windows child that the job did not hold.
constexpr char kUnconfined[] = "Error: Picture's decoder stopped: in.png: it could not be confined";
constexpr char kCrashedWindows[] = "Error: Picture's decoder stopped: in.png: exception 0xC0000005";

class DecoderProcess : public ::testing::TestWithParam<ChildCase> {};

TEST_P(DecoderProcess, EndsWithItsLineAndNoFile) {
    const ChildCase& c = GetParam();
#if defined(ZORVANEL_SANITIZED)
    if (std::string(c.environment).find("allocate") != std::string::npos) {
        GTEST_SKIP() << "the sanitizers' builds hold the decoder to no memory cap";
    }
#endif
    const char* line = c.line;
    if (test::kWindowsPrograms) {
        if (c.windows_line == nullptr) {
            GTEST_SKIP() << "the system calls of a Windows program cannot be made to fail here";
        }
        line = c.windows_line;
    }
    test::ScratchDir dir;
    test::spit(dir.path / "in.png", test::png(test::photo(120, 80)));
    test::RunOptions options;
    options.environment = {c.environment};
    if (!test::kWindowsPrograms) {
        options.environment.push_back(std::string("LD_PRELOAD=") + ZORVANEL_FAULTS_LIBRARY);
        // A sanitized program's runtime must come first among its
        // libraries; the preloaded one does only what its variables ask.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                      ":verify_asan_link_order=0");
    }
    const test::Outcome run =
        test::run_program(ZORVANEL_HOOKED_PREPARE_EXE, dir.path, {"in.png", "out.bmp"}, options);
    const auto files = test::snapshot(dir.path);
    if (test::kWindowsPrograms && c.unheld_line != nullptr &&
        run.err == c.unheld_line + std::string("\n")) {
        GTEST_SKIP() << "Wine does not hold the child to this limit of its Job object";
    }
    if (*line == '\0') {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(files.count("out.bmp"), 1u);
    } else {
        EXPECT_EQ(run.err, std::string(line) + "\n");
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(files.size(), 1u) << "only the picture is left";
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(files.count("escaped"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DecoderProcess,
    ::testing::Values(
        ChildCase{"Crash", "ZORVANEL_DECODER_HOOK=crash", kCrashLine, kCrashedWindows, nullptr},
        ChildCase{"CrashOnceDecoded", "ZORVANEL_DECODER_HOOK=after-crash", kCrashLine,
                  kCrashedWindows, nullptr},
        ChildCase{
            "PastTheMemoryCap", "ZORVANEL_DECODER_HOOK=allocate",
            "Error: Picture needs more memory to decode than 512 MB, or than there is: in.png",
            "Error: Picture needs more memory to decode than 512 MB, or than there is: in.png",
            kUnconfined},
        // Where the job does not end it at 10 s of the processor, the
        // clock's deadline does.
        ChildCase{"PastTheProcessorCap", "ZORVANEL_DECODER_HOOK=spin",
                  "Error: Picture takes longer to decode than 10 seconds: in.png",
                  "Error: Picture takes longer to decode than 10 seconds: in.png", nullptr},
        ChildCase{"HalfAHandBack", "ZORVANEL_DECODER_HOOK=short",
                  "Error: Picture's decoder stopped: in.png: it handed back no sound picture",
                  "Error: Picture's decoder stopped: in.png: it handed back no sound picture",
                  nullptr},
        ChildCase{"NoProcess", "ZORVANEL_FAULT_FORK=fail",
                  "Error: Picture's decoder could not be started: in.png: Resource temporarily "
                  "unavailable",
                  nullptr, nullptr},
        ChildCase{"NoPipe", "ZORVANEL_FAULT_PIPE=fail",
                  "Error: Picture's decoder could not be started: in.png: Too many open files",
                  nullptr, nullptr},
        // Files for writing, processes and sockets are refused: the child
        // decodes on only when all three are. On Windows, the job refuses
        // a second process.
        ChildCase{"WhatTheFilterRefuses", "ZORVANEL_DECODER_HOOK=escape", "", "",
                  "Error: Picture's decoder stopped: in.png: it ended with exit code 1"}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

// A smooth photo's worth of light: slow waves of colour, no edge, which
// the best encoders compress furthest.
test::Picture smooth(int width, int height) {
    test::Picture p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            px[0] = static_cast<std::uint8_t>(128 + 90 * std::sin(x / 700.0 + y / 900.0));
            px[1] = static_cast<std::uint8_t>(128 + 90 * std::sin(y / 500.0));
            px[2] = static_cast<std::uint8_t>(128 + 90 * std::cos((x + y) / 1100.0));
        }
    }
    return p;
}

// A flat PNG of `side` x `side`, two greys, written a row at a time: a
// screenshot's worth of next to nothing, a few hundred kilobytes.
void write_flat_png(const fs::path& path, int side) {
    auto big = [](std::string& out, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) {
            out += static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        big(out, static_cast<std::uint32_t>(data.size()));
        const std::string body = type + data;
        out += body;
        big(out, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    big(header, static_cast<std::uint32_t>(side));
    big(header, static_cast<std::uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    z_stream z{};
    deflateInit(&z, 9);
    // Its top half of one grey and its foot of another, so that it shows
    // two shades.
    std::string top(1 + static_cast<std::size_t>(side) * 3, static_cast<char>(150));
    top[0] = 0;
    std::string foot(top.size(), static_cast<char>(100));
    foot[0] = 0;
    std::string data;
    char out[1 << 16];
    for (int y = 0; y <= side; ++y) {
        std::string& row = y < side / 2 ? top : foot;
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < side ? static_cast<uInt>(row.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, y < side ? Z_NO_FLUSH : Z_FINISH);
            data.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", "");
    test::spit(path, png);
}

bool installed(const char* program) {
    return access(program, X_OK) == 0;
}

// The pictures good encoders make every day, however far they compress,
// are read within the caps.
TEST(RealPictures, AreReadWhateverTheirFilesSize) {
#if defined(ZORVANEL_SANITIZED)
    GTEST_SKIP() << "the sanitizers' builds take several times the memory and time";
#endif
    test::ScratchDir dir;
    struct Made {
        std::string file;
        std::string command; // that makes it from photo.png, or "" when made here
        const char* needs;
    };
    std::vector<Made> made = {
        {"q30-40.avif", "/usr/bin/avifenc -s 10 --min 30 --max 40 photo.png q30-40.avif",
         "/usr/bin/avifenc"},
        {"q50.avif", "/usr/bin/avifenc -s 10 --min 50 --max 50 photo.png q50.avif",
         "/usr/bin/avifenc"},
        {"q30.heic", "/usr/bin/heif-enc -q 30 photo.png -o q30.heic", "/usr/bin/heif-enc"},
        {"q90.heic", "/usr/bin/heif-enc -q 90 photo.png -o q90.heic", "/usr/bin/heif-enc"},
        {"progressive.jpg", "/usr/bin/jpegtran -progressive -outfile progressive.jpg photo.jpg",
         "/usr/bin/jpegtran"},
        {"flat.png", "", ""},
    };
    const test::Picture photo = smooth(4000, 3000);
    test::spit(dir.path / "photo.png", test::png(photo));
    test::spit(dir.path / "photo.jpg", test::jpeg(photo, 85));
    write_flat_png(dir.path / "flat.png", 16384);
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        if (test::kWindowsPrograms && m.file.find(".heic") != std::string::npos) {
            continue; // Wine's component has no HEIC codec
                      // (WebpAndHeicWhereTheSystemHasTheirCodecs)
        }
        if (test::kWindowsPrograms && m.file.find(".avif") != std::string::npos) {
            continue;
        }
        if (test::kWindowsPrograms && m.file == "flat.png") {
            continue; // the component decodes a PNG whole: 1 GiB, past the cap (docs/limits.md)
        }
        if (*m.needs != '\0' && !installed(m.needs)) {
            std::printf("%s: skipped, %s is not installed\n", m.file.c_str(), m.needs);
            continue;
        }
        if (!m.command.empty()) {
            const std::string command =
                "cd '" + dir.path.string() + "' && " + m.command + " > /dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        const test::Outcome run =
            test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {m.file, "out.bmp"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::printf("%s, %ju bytes: %ld KB at most\n", m.file.c_str(),
                    static_cast<std::uintmax_t>(fs::file_size(dir.path / m.file)), run.max_rss_kb);
    }
}

} // namespace
} // namespace zorvanel
