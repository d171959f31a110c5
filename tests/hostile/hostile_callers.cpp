// Hostile callers: games that call the library's exports in any order with
// any arguments the header allows, extreme ones above all.
//
//   hostile_callers LIBRARY SCRATCH [ROUNDS [CALLS]]
//
// Each round is a fresh process that loads LIBRARY with dlopen() (so process
// attach reads the settings file), then makes CALLS calls to the 24 exports
// and the two input exports, chosen at random from a seed of its own: null
// pointers wherever the header allows them, ranks and modes up to 2^32 - 1,
// lives and scores at the ends of their range, KRHScoreInit with counts
// whose product passes 32 bits, names far longer than their fields or made
// of path characters, name print callbacks that misbehave or call exports
// themselves, and exports called before KRHScoreInit and after
// KRHScoreFInit. Every returned text is
// read to its end.
//
// After each round the parent checks every file in the storage folder: a
// score or saved-game file, once written, must never go missing and must
// always pass the checks of its header (files lost). A round that ends by a
// signal or with a status other than 0 (a sanitizer report, a leak) is a
// crash. At the end a fresh process loads the score file the rounds left and
// must find it whole, and one more pair of processes writes a known table and
// reads it back.
//
// Built in the sanitizer tree (preset linux-asan) the rounds run under
// AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
//
// KRHScoreInit gets slot counts up to a few thousand, or past 32 bits: a
// count in between asks for more memory than the machine has, which the
// library survives (the table has no slots) but AddressSanitizer does not
// (it ends the process instead of failing the allocation).
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loaded_library.h"

namespace fs = std::filesystem;
using namespace hs::loaded;

namespace {

constexpr int kHScoreVer = 4;
constexpr char kGameName[] = "Hostile Game";

// --------------------------------------------------------- the arguments

class Hostile {
public:
    explicit Hostile(std::uint32_t seed) : random_(seed) {}

    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

    int Int() {
        static const int kEnds[] = {0, 1, -1, 2, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1,
                                    1000, -1000, 0x10000};
        if (OneIn(2)) return kEnds[Below(sizeof kEnds / sizeof *kEnds)];
        return OneIn(2) ? static_cast<int>(Below(200)) - 50 : static_cast<int>(random_());
    }
    unsigned Unsigned() {
        static const unsigned kEnds[] = {0, 1, 2, 3, 9, 10, 0x7FFFFFFFu, 0x80000000u, UINT_MAX,
                                         UINT_MAX - 1, 0x10000, 65535};
        if (OneIn(2)) return kEnds[Below(sizeof kEnds / sizeof *kEnds)];
        return OneIn(3) ? static_cast<unsigned>(random_()) : Below(12);
    }
    // A rank or mode: mostly inside a small table, often far outside.
    unsigned Index() { return OneIn(3) ? Unsigned() : Below(6); }

    // A text argument, null where `nullable`.
    const char* Text(bool nullable) {
        const std::uint32_t kind = Below(12);
        if (kind == 0 && nullable) return nullptr;
        text_.clear();
        switch (kind) {
            case 1: break;  // empty
            case 2: text_ = "Ann"; break;
            case 3: text_.assign(31 + Below(3), 'n'); break;  // around the 32-byte fields
            case 4: text_.assign(259 + Below(3), 'p'); break;  // around the path limit
            case 5: text_.assign(100000, 'L'); break;
            case 6: text_ = "../../../../etc/passwd"; break;
            case 7: text_ = "a/b\\c:d*e?f\"g<h>i|j"; break;
            case 8: text_ = "%XML_SCORE_NAME%%HTML_DATA%<&\"'>%%"; break;
            case 9:
                for (int i = 0; i < 40; ++i) text_.push_back(static_cast<char>(0x80 + Below(128)));
                break;
            case 10: text_ = "\x01\x02\r\n\t="; break;
            default:
                for (std::uint32_t i = Below(40); i > 0; --i)
                    text_.push_back(static_cast<char>(1 + Below(255)));
                break;
        }
        return text_.c_str();
    }

private:
    std::mt19937 random_;
    std::string text_;
};

// Name print callbacks: one that behaves, one that fills the whole buffer
// without a terminator, one that writes nothing, one that calls exports.
void KRHSCORE_CALL PrintsDecorated(const char* name, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "** %s **", name);
}
void KRHSCORE_CALL FillsWholeBuffer(const char* name, char* out, int size) {
    std::memset(out, name[0] ? name[0] : '#', static_cast<std::size_t>(size));
}
void KRHSCORE_CALL WritesNothing(const char*, char*, int) {}

// One that calls back into the library while a send page is being written:
// it rebuilds, clears or renames the table, sends again or stops the
// library, then writes the name.
Exports* g_reentered = nullptr;
Hostile* g_hostile = nullptr;
int g_depth = 0;
void KRHSCORE_CALL Reenters(const char* name, char* out, int size) {
    if (g_reentered && g_hostile && g_depth == 0) {
        ++g_depth;
        Exports& x = *g_reentered;
        Hostile& h = *g_hostile;
        switch (h.Below(7)) {
            case 0: x.KRHScoreInit(1 + h.Below(4), 1 + h.Below(3), h.Text(true)); break;
            case 1: x.KRHScoreClear(h.Text(true)); break;
            case 2: x.KRHScoreNameSet(h.Index(), h.Text(true), h.Index()); break;
            case 3: x.KRHScoreSend(); break;
            case 4: x.KRHScoreFInit(); break;
            case 5: x.KRHScorePrintCallBackNameSet(nullptr); break;
            default: x.KRHScoreGameScoreSet(h.Int()); break;
        }
        --g_depth;
    }
    std::snprintf(out, static_cast<std::size_t>(size), "%s", name);
}

// Reads a returned text to its end (AddressSanitizer checks each byte).
std::size_t Read(const char* text) {
    if (!text) {
        std::fprintf(stderr, "hostile_callers: an export returned a null text\n");
        std::exit(4);
    }
    return std::strlen(text);
}

// Table shapes for KRHScoreInit: small ones, the zero counts, and counts
// whose product passes 32 bits.
void InitArguments(Hostile& h, unsigned* ranks, unsigned* modes) {
    switch (h.Below(6)) {
        case 0: *ranks = 0; *modes = 0; break;
        case 1: *ranks = 65536; *modes = 65536; break;
        case 2: *ranks = UINT_MAX; *modes = UINT_MAX; break;
        case 3: *ranks = 0x80000000u; *modes = 2 + h.Below(3); break;
        case 4: *ranks = 1 + h.Below(200); *modes = 1 + h.Below(4); break;
        default: *ranks = h.Below(12); *modes = h.Below(12); break;
    }
    if (h.OneIn(2)) std::swap(*ranks, *modes);
}

// One round: `calls` calls in the order and with the arguments of `seed`.
int Round(const char* library, std::uint32_t seed, int calls) {
    Exports x = Load(library);
    Hostile h(seed);
    const KRHScorePrintCallBackName callbacks[] = {nullptr, PrintsDecorated, FillsWholeBuffer,
                                                   WritesNothing, Reenters};
    g_reentered = &x;
    g_hostile = &h;
    volatile std::size_t sink = 0;
    // Often before KRHScoreInit, sometimes not at all.
    bool initialised = false;
    for (int i = 0; i < calls; ++i) {
        std::uint32_t which = h.Below(27);
        if (!initialised && i == calls / 8 && h.OneIn(2)) which = 14;
        switch (which) {
            case 0: sink += x.KRHScoreClear(h.Text(true)); break;
            case 1: sink += x.KRHScoreComplNumbGet(); break;
            case 2: sink += x.KRHScoreFInit(); break;
            case 3:
                // Rarer than the others: a ranked game waits 750 ms for the
                // processor clock estimate.
                if (h.OneIn(3)) sink += static_cast<std::size_t>(x.KRHScoreGameEndOk());
                break;
            case 4: x.KRHScoreGameLifesAdd(h.Int()); break;
            case 5: sink += static_cast<std::size_t>(x.KRHScoreGameLifesGet()); break;
            case 6: x.KRHScoreGameLifesSet(h.Int()); break;
            case 7: sink += x.KRHScoreGameLoad(h.Index(), h.Text(true)); break;
            case 8: x.KRHScoreGameNew3(h.Text(true), h.Int(), h.Index()); break;
            case 9: sink += x.KRHScoreGameSave(h.Text(true)); break;
            case 10: x.KRHScoreGameScoreAdd(h.Int()); break;
            case 11: sink += static_cast<std::size_t>(x.KRHScoreGameScoreGet()); break;
            case 12: x.KRHScoreGameScoreSet(h.Int()); break;
            case 13: sink += x.KRHScoreHScoreNumbGet(); break;
            case 14: {
                unsigned ranks = 0, modes = 0;
                InitArguments(h, &ranks, &modes);
                x.KRHScoreInit(ranks, modes, h.Text(true));
                initialised = true;
                break;
            }
            case 15: sink += Read(x.KRHScoreLastNameGet()); break;
            case 16: if (h.OneIn(4)) x.KRHScoreLook(); break;
            case 17: x.KRHScoreLvlNew(h.Int()); break;
            case 18: sink += Read(x.KRHScoreNameGet(h.Index(), h.Index())); break;
            case 19: sink += x.KRHScoreNameSet(h.Index(), h.Text(true), h.Index()); break;
            case 20: x.KRHScorePrintCallBackNameSet(callbacks[h.Below(5)]); break;
            case 21:
                if (h.OneIn(3)) x.KRHScorePrintCallBackNameSet(Reenters);
                if (h.OneIn(2)) x.KRHScoreSend();
                break;
            case 22: sink += x.KRHScoreSendLookIsPresent(); break;
            case 23: sink += static_cast<std::size_t>(x.KRHScoreValGet(h.Index(), h.Index())); break;
            case 24: x.KRHScoreMouseEvent(h.Int(), h.Int(), h.OneIn(2)); break;
            case 25: x.KRHScoreKeyEvent(h.OneIn(2)); break;
            default:
                // A burst of play: the calls a game makes most.
                x.KRHScoreGameScoreAdd(static_cast<int>(h.Below(100)));
                x.KRHScoreLvlNew(static_cast<int>(h.Below(10)));
                x.KRHScoreGameLifesAdd(h.OneIn(2) ? -1 : 1);
                break;
        }
    }
    (void)sink;
    // Some rounds end without KRHScoreFInit, as a game that exits does.
    if (h.OneIn(2)) x.KRHScoreFInit();
    x.KRHScorePrintCallBackNameSet(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: hostile_callers LIBRARY SCRATCH [ROUNDS [CALLS]]\n");
        return 64;
    }
    const std::string library = fs::absolute(argv[1]).string();
    const fs::path scratch = fs::absolute(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 8;
    const int calls = argc > 4 ? std::atoi(argv[4]) : 2500;

    const fs::path storage = PrepareScratch(scratch, kGameName, kHScoreVer);

    int crashes = 0;
    int lost = 0;
    long callsMade = 0;
    std::map<std::string, const char*> seen;  // every file once written
    for (int r = 0; r < rounds; ++r) {
        const std::uint32_t seed = 0x5EED0000u + static_cast<std::uint32_t>(r);
        if (InChild("round " + std::to_string(r), [&] { return Round(library.c_str(), seed, calls); }) != 0)
            ++crashes;
        callsMade += calls;
        for (const auto& file : StoredFiles(storage)) seen.insert(file);
        for (const auto& [path, magic] : seen) {
            if (!fs::exists(path) || !Whole(ReadFile(path), magic, kHScoreVer)) {
                std::fprintf(stderr, "hostile_callers: after round %d, %s is %s\n", r, path.c_str(),
                             fs::exists(path) ? "damaged" : "gone");
                ++lost;
            }
        }
    }

    // The score file the rounds left loads whole in a fresh process: with a
    // table of the file's own shape and a default name no round used, every
    // slot must carry a name from the file.
    const fs::path scoreFile = storage / "HScoreDll.sav";
    bool leftLoads = true;
    if (fs::exists(scoreFile)) {
        const std::string bytes = ReadFile(scoreFile);
        const unsigned modes = U32(bytes, 16), ranks = U32(bytes, 20);
        leftLoads = InChild("load of the file left", [&] {
            Exports x = Load(library.c_str());
            static const char kMarker[] = "\x7F never a round's name";
            x.KRHScoreInit(ranks, modes, kMarker);
            for (unsigned m = 0; m < modes; ++m)
                for (unsigned r = 0; r < ranks; ++r)
                    if (std::strcmp(x.KRHScoreNameGet(r, m), kMarker) == 0) return 5;
            return 0;
        }) == 0;
        callsMade += 1 + std::uint64_t{modes} * ranks;
    }

    // A known table written after all that, and read back.
    const int sealed = InChild("sealing", [&] {
        Exports x = Load(library.c_str());
        x.KRHScoreInit(5, 2, "x");
        if (!x.KRHScoreClear("sealed")) return 6;
        x.KRHScoreGameNew3("seal", 3, 1);
        x.KRHScoreGameScoreSet(4242);
        if (!x.KRHScoreGameSave("seal")) return 7;
        if (x.KRHScoreGameEndOk() != 0) return 8;
        return x.KRHScoreFInit() ? 0 : 9;
    });
    const int readBack = InChild("reading back", [&] {
        Exports x = Load(library.c_str());
        x.KRHScoreInit(5, 2, "x");
        if (x.KRHScoreValGet(0, 1) != 4242 || std::strcmp(x.KRHScoreNameGet(1, 0), "sealed") != 0)
            return 10;
        if (!x.KRHScoreGameLoad(0, "seal") || x.KRHScoreGameScoreGet() != 4242) return 11;
        return x.KRHScoreFInit() ? 0 : 12;
    });
    callsMade += 14;

    std::printf("hostile callers: %d rounds, %ld calls made, crashes %d, files lost %d, "
                "%zu files checked after every round, file left %s, known table %s\n",
                rounds, callsMade, crashes, lost, seen.size(),
                leftLoads ? "loads" : "DOES NOT LOAD",
                sealed == 0 && readBack == 0 ? "read back" : "NOT READ BACK");
    return crashes == 0 && lost == 0 && leftLoads && sealed == 0 && readBack == 0 ? 0 : 1;
}
