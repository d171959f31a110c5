// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
//
//   make_seeds <corpus folder>
//
// score_file, game_file: files the library itself wrote. The exports play a
// few games on the memory platform (tables of several shapes, names that
// fill their fields, long lives and level logs, every histogram), and the
// bytes the library handed to the file services are the seeds.
// settings_text: the embedded "GlobalConfig.ini" and a settings file of a
// game, each as 8-bit text and as UTF-16 LE with and without a code-page
// marker.
// template_expander: the embedded report and page templates behind the
// input prefix of that target, for each of the library's tables.
// tool_dump, tool_verify_packet: files and a send page the library wrote.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "HScoreDll.h"
#include "fuzz_common.h"
#include "report/look_page.h"
#include "report/page_display.h"
#include "report/send_operation.h"
#include "report/upload_packet.h"
#include "score/hscore_table.h"
#include "score/score_file.h"

using namespace hs;
using namespace hs::fuzz;

namespace {

std::filesystem::path g_root;
int g_written = 0;

void WriteSeed(const char* target, const std::string& name, const std::string& bytes) {
    const std::filesystem::path folder = g_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    ++g_written;
}

// One game: `steps` score changes, lives changes and level starts.
void PlayGame(const char* gameId, unsigned mode, int steps, MemoryPlatform& platform) {
    KRHScoreGameNew3(gameId, 3, mode);
    for (int i = 0; i < steps; ++i) {
        const std::uint32_t pause = 150 + 37 * static_cast<std::uint32_t>(i % 11);
        platform.tick += pause;
        platform.cycles += platform.cyclesPerMs * pause;
        KRHScoreGameScoreAdd(10 * (i % 7) + 5);
        if (i % 5 == 4) KRHScoreGameLifesAdd(i % 10 == 9 ? 1 : -1);
        if (i % 8 == 7) KRHScoreLvlNew(i / 8 + 2);
        KRHScoreMouseEvent(i * 13 % 800, i * 7 % 600, i % 3 == 0);
        KRHScoreKeyEvent(i % 4 == 0);
    }
}

// A table of `modes` x `ranks` with `games` ranked games, saved by the
// library under HScoreVer `version`.
std::string ScoreFile(unsigned modes, unsigned ranks, int games, std::int32_t version,
                      const char* lastName) {
    MemoryPlatform& platform = FuzzPlatform();
    platform.files.clear();
    Settings().HScoreVer = version;
    KRHScoreInit(ranks, modes, "Nobody");
    for (int g = 0; g < games; ++g) {
        if (lastName && g == games - 1) KRHScoreNameSet(0, lastName, 0);
        PlayGame(g % 2 ? "level-pack-2" : nullptr, static_cast<unsigned>(g) % modes, 3 + 9 * g,
                 platform);
        KRHScoreGameEndOk();
    }
    KRHScoreFInit();
    Table().Destroy();
    return platform.files[StoredPath(kScoreFileName)];
}

std::string GameFile(const char* gameId, unsigned mode, int steps) {
    MemoryPlatform& platform = FuzzPlatform();
    platform.files.clear();
    Settings().HScoreVer = 1;
    KRHScoreInit(5, 3, nullptr);
    PlayGame(gameId, mode, steps, platform);
    KRHScoreGameSave(nullptr);
    KRHScoreFInit();
    Table().Destroy();
    return platform.files[StoredPath("HScoreDll_null.sav")];
}

// The page of a send of a table with scores, as the library wrote it.
std::string SendPage() {
    MemoryPlatform& platform = FuzzPlatform();
    platform.files.clear();
    Settings().HScoreVer = 1;
    KRHScoreInit(4, 2, "Nobody");
    for (int g = 0; g < 3; ++g) {
        PlayGame("page", static_cast<unsigned>(g % 2), 10 + 5 * g, platform);
        KRHScoreGameEndOk();
    }
    KRHScoreSend();
    KRHScoreFInit();
    Table().Destroy();
    return platform.files["/fuzz/tmp/kr_hscore.html"];
}

// The bytes of a padded Base64 text (standard alphabet).
std::string DecodedBase64(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, c);
        if (c == '=' || !at) break;
        bits = bits << 6 | static_cast<std::uint32_t>(at - alphabet);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return out;
}

std::string Resource(const char* name) {
    const void* data = nullptr;
    std::uint32_t size = 0;
    ResourceHandle handle = Sys().LoadResource(nullptr, name, &data, &size);
    if (!handle) {
        std::fprintf(stderr, "make_seeds: resource %s is not embedded\n", name);
        std::exit(1);
    }
    std::string bytes(static_cast<const char*>(data), size);
    Sys().FreeResource(handle);
    return bytes;
}

// 8-bit text (ASCII and windows-1252 letters) as UTF-16 LE with the mark.
std::string Utf16(const std::string& text, const char* marker) {
    std::string out("\xFF\xFE", 2);
    const std::string whole = marker ? std::string(marker) + "\r\n" + text : text;
    for (unsigned char c : whole) {
        std::uint16_t unit = c;
        if (c == 0xE9) unit = 0x00E9;           // e acute
        if (c == 0x80) unit = 0x20AC;           // euro sign
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

// The prefix of a template_expander input (see template_expander_fuzzer.cpp).
std::string ExpanderPrefix(std::uint8_t selector, std::uint8_t shape, std::uint8_t scores) {
    return std::string{static_cast<char>(selector), static_cast<char>(shape),
                       static_cast<char>(scores)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    g_root = argv[1];
    FuzzPlatform();

    // Score files. The version's low byte is the fuzz target's table modes,
    // its second byte the ranks: equal to the file's, or other.
    WriteSeed("score_file", "empty-1x1.sav", ScoreFile(1, 1, 0, 1 | 1 << 8, nullptr));
    WriteSeed("score_file", "one-game-1x5.sav", ScoreFile(1, 5, 1, 1 | 5 << 8, nullptr));
    WriteSeed("score_file", "games-2x5.sav", ScoreFile(2, 5, 6, 2 | 5 << 8, "Ann"));
    WriteSeed("score_file", "games-3x10-into-2x5.sav",
              ScoreFile(3, 10, 8, 2 | 5 << 8, "A name of exactly thirty-two chr"));
    WriteSeed("score_file", "games-1x5-into-2x10.sav", ScoreFile(1, 5, 3, 2 | 10 << 8, "Bo"));

    // Saved games.
    WriteSeed("game_file", "fresh.sav", GameFile(nullptr, 0, 0));
    WriteSeed("game_file", "short.sav", GameFile("g", 1, 6));
    WriteSeed("game_file", "long.sav", GameFile("A game id of exactly thirty-two!", 2, 80));

    // Settings texts.
    const std::string global = Resource("GlobalConfig.ini");
    const std::string game =
        "// settings of one game\r\n"
        "GName = \"Velvet \\\"Quest\\\"\"\r\n"
        "GameVer=1.2\r\n"
        "HScoreVer = 3\r\n"
        "HScoreUrl = /scores/velvet.html ; shown as is\r\n"
        "HScorePostUrl=\"/post/velvet.php\"\r\n"
        "HScoreLvl0 = Easy\r\n"
        "HScoreLvl1 = \"Caf\xE9 \x80 hard\"\r\n"
        "hscorelvl9=Expert\r\n"
        "SendDisable = 0\r\n"
        "[section]\r\n"
        "\\\\ comment\r\n"
        "# comment\r\n"
        "Empty=\r\n"
        "Last = no line end";
    WriteSeed("settings_text", "GlobalConfig.ini", global);
    WriteSeed("settings_text", "HScoreDll.ini", game);
    WriteSeed("settings_text", "GlobalConfig-utf16.ini", Utf16(global, nullptr));
    WriteSeed("settings_text", "HScoreDll-utf16.ini", Utf16(game, nullptr));
    WriteSeed("settings_text", "HScoreDll-utf16-cp1251.ini", Utf16(game, "//codepage 1251"));
    WriteSeed("settings_text", "HScoreDll-utf16-cp0x4e4.ini", Utf16(game, "//CodePage 0x4E4"));
    WriteSeed("settings_text", "HScoreDll-utf16-cp65001.ini", Utf16(game, "//codepage 65001"));

    // Templates: the report, the send page with and without packet and name
    // callback, the look and empty pages, and the report with a table read
    // from the input.
    const std::string report = Resource(kReportTemplateName);
    WriteSeed("template_expander", "report.xml", ExpanderPrefix(0, 0x21, 0x2D) + report);
    WriteSeed("template_expander", "report-one-slot.xml", ExpanderPrefix(0, 0x00, 0x01) + report);
    const std::string send = Resource(kSendPageResource);
    WriteSeed("template_expander", "send.htm", ExpanderPrefix(1 | 0x10, 0x32, 0xFF) + send);
    WriteSeed("template_expander", "send-callback.htm",
              ExpanderPrefix(1 | 0x04 | 0x10, 0x10, 0x03) + send);
    WriteSeed("template_expander", "send-full-callback.htm",
              ExpanderPrefix(1 | 0x08, 0x11, 0x0F) + send);
    WriteSeed("template_expander", "look.html",
              ExpanderPrefix(2, 0, 0) + Resource(kLookPageResource));
    WriteSeed("template_expander", "empty.html",
              ExpanderPrefix(2, 0, 0) + Resource(kEmptyPageResource));
    // Rows: a text, a data field, section start and end, a saving handler.
    std::string rows;
    rows += '\x05';
    rows += std::string("\x01\x04NAME\x05value", 11);
    rows += std::string("\x02\x03" "APP" "\x00", 6);
    rows += std::string("\x00\x05" "START" "\x06", 8);
    rows += std::string("\x00\x03" "END" "\x07", 6);
    rows += std::string("\x03\x04" "ODDS", 6);
    WriteSeed("template_expander", "fuzzed-table.txt",
              ExpanderPrefix(3, 0x11, 0x07) + rows +
                  "head %NAME% %APP% %START%[%NAME%|%ODDS%|%%]%END% tail 100%\" %UNKNOWN%");

    // The tool's dump: files the library wrote, and one cut short.
    const std::string table = ScoreFile(2, 5, 4, 1, "Dee");
    WriteSeed("tool_dump", "games-2x5.sav", table);
    WriteSeed("tool_dump", "cut-2x5.sav", table.substr(0, table.size() / 2));
    WriteSeed("tool_dump", "long-game.sav", GameFile("A game id", 1, 40));

    // The tool's verify-packet: the send page the library wrote, the packet
    // in it, its Base64 text and its zlib stream, each behind the first
    // byte that tells the target how to hand it to the tool.
    const std::string page = SendPage();
    const std::size_t start = page.find("name=\"Data2\" value=\"");
    if (start == std::string::npos) {
        std::fprintf(stderr, "make_seeds: the send page has no packet\n");
        return 1;
    }
    const std::size_t valueStart = start + sizeof "name=\"Data2\" value=\"" - 1;
    const std::string packet = page.substr(valueStart, page.find('"', valueStart) - valueStart);
    const std::string base64 = packet.substr(kDigestTextLength);
    WriteSeed("tool_verify_packet", "page.html", '\x00' + page);
    WriteSeed("tool_verify_packet", "page-stdin-xml.html", '\x81' + page);
    WriteSeed("tool_verify_packet", "packet.txt", '\x01' + packet + "\n");
    WriteSeed("tool_verify_packet", "base64.txt", '\x02' + base64);
    WriteSeed("tool_verify_packet", "report.zlib", '\x03' + DecodedBase64(base64));

    std::printf("make_seeds: %d seed files written below %s\n", g_written, argv[1]);
    return 0;
}
