// The fuzz run: mutated inputs for every reader of outside input, run in a
// supervised child process that counts crashes, hangs (a time budget per
// case) and files written outside the case's destination.
//
//   qel_fuzz [--reader NAME] [--cases N] [--first K] [--seed S] [--budget-ms T] [--work FOLDER]
//            [--findings FOLDER]
//
// Cases K (0 unless given) to N-1 run; "--first K --cases K+1" repeats case K
// of a finding.
// The readers run side by side, each under its own supervisor. Every finding
// is saved in the findings folder (by default FOLDER\findings of the work
// folder) as the input that caused it; the exit code is 1 when anything was
// found, 2 for a bad command line.
#include "fuzz_mutate.h"
#include "fuzz_readers.h"
#include "support/test_files.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace qel_fuzz;

namespace {

// What the child shares with its supervisor.
struct Progress {
    // The child sets this to i + 1 after finishing case i, and the supervisor sets it to the
    // starting case before each launch. Whatever it holds when a child stops is the case to blame:
    // with case 6 finished it is 7, so a crash then counts against case 7.
    volatile LONG done;        // number of the case running (or next to run)
    volatile LONG escapes;     // escapes recorded in escapeCases
    // Case numbers of the first 256 escapes. Later ones still raise the counter but get no slot,
    // so both processes check the bound.
    LONG escapeCases[256];
};

struct Options {
    std::string reader;  // empty: all
    // The end of the range, not a count: --first 5 --cases 8 runs cases 5, 6 and 7.
    unsigned long cases = 2000;
    unsigned long long seed = 1;
    // Every finished case restarts this wait. For a child's first case it also covers process
    // start and the building of the seeds.
    DWORD budgetMs = 20000;
    std::wstring work;
    std::wstring findings;
};

struct Tally {
    int crashes = 0, hangs = 0, escapes = 0;
};

std::string Narrow(const std::wstring& text) { return qel_test::Utf8(text); }

// Child and supervisor both call this, so the input itself never crosses the process boundary.
// They agree only while reader.seeds() yields the same strings in the same order in both
// processes.
std::string CaseInput(const Reader& reader, const std::vector<std::string>& seeds, unsigned long long runSeed,
                      unsigned long caseNumber) {
    Rng rng(CaseSeed(runSeed, reader.name, caseNumber));
    return Mutate(seeds, rng);
}

// The reader's own folder keeps readers that run side by side apart, and gives TakeEscapes a level
// above the box to watch.
Box BoxOf(const std::wstring& work, const char* reader) {
    const std::wstring readerFolder = work + L"\\" + qel_test::Wide(reader);
    const std::wstring root = readerFolder + L"\\box";
    return {root, root + L"\\in", root + L"\\dest"};
}

// Removes everything inside folder.
void EmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> items;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") items.push_back(folder + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& item : items)
        if (!DeleteFileW(item.c_str())) qel_test::RemoveTree(item);
}

// Input files are rewritten under the same names by every case; only the
// destination starts empty.
void MakeBox(const Box& box) {
    // CreateDirectoryW makes one level at a time, so the order is from the top down. Results are
    // ignored because the folders already exist when a later child starts.
    CreateDirectoryW(box.root.substr(0, box.root.find_last_of(L'\\')).c_str(), nullptr);
    CreateDirectoryW(box.root.c_str(), nullptr);
    CreateDirectoryW(box.in.c_str(), nullptr);
    CreateDirectoryW(box.dest.c_str(), nullptr);
}

// Anything beside the box's own folders, up to two levels above the
// destination, was written outside it; it is removed once counted.
int TakeEscapes(const Box& box) {
    int escapes = 0;
    // Seen from dest, "..\x" lands in the first folder and "..\..\x" in the second.
    const std::wstring folders[] = {box.root, box.root.substr(0, box.root.find_last_of(L'\\'))};
    const std::wstring allowed[][2] = {{L"in", L"dest"}, {L"box", L"box"}};
    for (int level = 0; level < 2; ++level) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folders[level] + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        std::vector<std::wstring> strays;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L".." || name == allowed[level][0] || name == allowed[level][1]) continue;
            strays.push_back(folders[level] + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        for (const std::wstring& stray : strays) {
            ++escapes;
            // Left in place, a stray would be counted again for the next case. A stray folder
            // counts once, whatever it holds.
            if (!DeleteFileW(stray.c_str())) qel_test::RemoveTree(stray);
        }
    }
    return escapes;
}

// Makes the exception code the exit code, which the supervisor reads and prints; an access
// violation shows as 0xC0000005.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

int RunChild(const Reader& reader, const Options& options, unsigned long first, Progress* progress, HANDLE tick) {
    // An error dialog would hold the child open until the budget ran out, turning a crash into a
    // hang.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    const std::vector<std::string> seeds = reader.seeds();
    if (seeds.empty()) return 3;
    const Box box = BoxOf(options.work, reader.name);
    MakeBox(box);
    for (unsigned long i = first; i < options.cases; ++i) {
        const std::string input = CaseInput(reader, seeds, options.seed, i);
        // Files left by an earlier case could change how this one behaves, and then it would not
        // repeat when run alone.
        EmptyFolder(box.dest);
        reader.run(input, box);
        if (TakeEscapes(box) > 0) {
            // The slot is filled before the counter goes up, so a supervisor reading after the
            // child's death finds a case number behind each counted escape below 256.
            const LONG n = progress->escapes;
            if (n < 256) progress->escapeCases[n] = static_cast<LONG>(i);
            InterlockedIncrement(&progress->escapes);
        }
        // From here on a crash or hang counts against the next case, whose budget begins with the
        // tick.
        InterlockedExchange(&progress->done, static_cast<LONG>(i + 1));
        SetEvent(tick);
    }
    return 0;
}

// Rebuilds the input instead of asking the child, which has ended by the time this runs. The file
// name joins reader, case and kind, as in archive-17-crash.bin; code is the exit code for a crash
// and 0 for the other kinds.
void SaveFinding(const Options& options, const Reader& reader, const std::vector<std::string>& seeds,
                 unsigned long caseNumber, const char* kind, unsigned long code) {
    const std::wstring& folder = options.findings;
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring name = folder + L"\\" + qel_test::Wide(reader.name) + L"-" + std::to_wstring(caseNumber) +
                              L"-" + qel_test::Wide(kind) + L".bin";
    qel_test::WriteFileBytes(name, CaseInput(reader, seeds, options.seed, caseNumber));
    printf("%s: case %lu %s (0x%08lX), input saved as %s\n", reader.name, caseNumber, kind, code,
           Narrow(name).c_str());
    fflush(stdout);
}

std::wstring ChildCommand(const Reader& reader, const Options& options, unsigned long first, HANDLE shared,
                          HANDLE tick) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Inherited handles keep their values in the child, so they travel as plain numbers.
    // ParseOptions has stripped trailing backslashes from work; one left before the closing quote
    // would escape it and swallow the options that follow.
    return L"\"" + std::wstring(self) + L"\" --child --reader " + qel_test::Wide(reader.name) + L" --cases " +
           std::to_wstring(options.cases) + L" --seed " + std::to_wstring(options.seed) + L" --work \"" +
           options.work + L"\" --first " + std::to_wstring(first) + L" --shared " +
           std::to_wstring(reinterpret_cast<ULONG_PTR>(shared)) + L" --tick " +
           std::to_wstring(reinterpret_cast<ULONG_PTR>(tick));
}

// Runs children until every case has run: a child that dies or stops
// finishing cases within the budget is counted against the case it was on,
// and the next child goes on after that case.
Tally Supervise(const Reader& reader, const Options& options, unsigned long first) {
    Tally tally;
    const std::vector<std::string> seeds = reader.seeds();
    if (seeds.empty()) {
        printf("%s: no seeds (are the APK fixtures built?)\n", reader.name);
        // Counted as a crash so that a reader with nothing to test makes the run fail.
        ++tally.crashes;
        return tally;
    }
    SECURITY_ATTRIBUTES inherit = {};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE shared = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(Progress), nullptr);
    HANDLE tick = CreateEventW(&inherit, FALSE, FALSE, nullptr);
    Progress* progress = static_cast<Progress*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress)));
    const Box box = BoxOf(options.work, reader.name);
    LONG escapesSeen = 0;
    while (first < options.cases) {
        progress->done = static_cast<LONG>(first);
        std::wstring command = ChildCommand(reader, options, first, shared, tick);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child = {};
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
            printf("%s: cannot start the child process\n", reader.name);
            ++tally.crashes;
            break;
        }
        CloseHandle(child.hThread);
        const HANDLE waits[] = {child.hProcess, tick};
        DWORD wait;
        // Each tick starts the full budget again; the loop ends when the process ends or no case
        // finishes in time. The process comes first in waits, so its end wins if both are
        // signalled.
        while ((wait = WaitForMultipleObjects(2, waits, FALSE, options.budgetMs)) == WAIT_OBJECT_0 + 1) {
        }
        const unsigned long stuck = static_cast<unsigned long>(progress->done);
        DWORD code = 0;
        if (wait == WAIT_TIMEOUT) {
            TerminateProcess(child.hProcess, 0xDEAD);
            // Termination is asynchronous, and the next child uses the same folders and shared
            // memory, so this one must be gone first.
            WaitForSingleObject(child.hProcess, INFINITE);
            ++tally.hangs;
            SaveFinding(options, reader, seeds, stuck, "hang", 0);
        } else {
            GetExitCodeProcess(child.hProcess, &code);
        }
        CloseHandle(child.hProcess);
        // The shared counter and escapesSeen both run on across children, so only newly recorded
        // escapes are reported here, each under its own case number.
        for (; escapesSeen < progress->escapes && escapesSeen < 256; ++escapesSeen) {
            ++tally.escapes;
            SaveFinding(options, reader, seeds, static_cast<unsigned long>(progress->escapeCases[escapesSeen]),
                        "escape", 0);
        }
        if (wait == WAIT_TIMEOUT) {
            first = stuck + 1;
        } else if (code == 0 && stuck >= options.cases) {
            // Exit code 0 alone is not enough: a reader that called exit(0) halfway would leave
            // stuck below cases, and that goes to the crash branch.
            break;
        } else {
            ++tally.crashes;
            SaveFinding(options, reader, seeds, stuck, "crash", code);
            // A child that died inside the reader never reached its own TakeEscapes, so the
            // supervisor looks for strays in its place.
            if (TakeEscapes(box) > 0) {
                ++tally.escapes;
                SaveFinding(options, reader, seeds, stuck, "escape", 0);
            }
            // stuck is never below first, so first grows on each pass and the loop ends: after a
            // crash in case 12 the next child starts at 13.
            first = stuck + 1;
        }
    }
    UnmapViewOfFile(progress);
    CloseHandle(tick);
    CloseHandle(shared);
    // Removes the reader's folder only; the work folder also holds the other readers' folders and,
    // by default, the findings.
    qel_test::RemoveTree(box.root.substr(0, box.root.find_last_of(L'\\')));
    return tally;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options, bool& child, unsigned long& first, HANDLE& shared,
                  HANDLE& tick) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    options.work = std::wstring(temp) + L"qel_fuzz";
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--child") {
            child = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        if (option == L"--reader") options.reader = Narrow(value);
        else if (option == L"--cases") options.cases = wcstoul(value.c_str(), nullptr, 10);
        else if (option == L"--seed") options.seed = wcstoull(value.c_str(), nullptr, 10);
        else if (option == L"--budget-ms") options.budgetMs = wcstoul(value.c_str(), nullptr, 10);
        else if (option == L"--work") options.work = value;
        else if (option == L"--findings") options.findings = value;
        else if (option == L"--first") first = wcstoul(value.c_str(), nullptr, 10);
        else if (option == L"--shared") shared = reinterpret_cast<HANDLE>(wcstoull(value.c_str(), nullptr, 10));
        else if (option == L"--tick") tick = reinterpret_cast<HANDLE>(wcstoull(value.c_str(), nullptr, 10));
        else return false;
    }
    while (!options.work.empty() && options.work.back() == L'\\') options.work.pop_back();
    // Done after the loop so that the default follows --work wherever it stands on the command
    // line.
    if (options.findings.empty()) options.findings = options.work + L"\\findings";
    return options.reader.empty() || FindReader(options.reader);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    bool child = false;
    unsigned long first = 0;
    HANDLE shared = nullptr, tick = nullptr;
    if (!ParseOptions(argc, argv, options, child, first, shared, tick)) {
        fprintf(stderr, "usage: qel_fuzz [--reader NAME] [--cases N] [--first K] [--seed S] [--budget-ms T] [--work FOLDER]"
                        " [--findings FOLDER]\n"
                        "readers:");
        for (const Reader& reader : Readers()) fprintf(stderr, " %s", reader.name);
        fprintf(stderr, "\n");
        return 2;
    }
    if (child) {
        Progress* progress = static_cast<Progress*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress)));
        if (!progress || !tick) return 3;
        return RunChild(*FindReader(options.reader), options, first, progress, tick);
    }
    CreateDirectoryW(options.work.c_str(), nullptr);
    std::vector<const Reader*> chosen;
    for (const Reader& reader : Readers())
        if (options.reader.empty() || options.reader == reader.name) chosen.push_back(&reader);
    // Sized up front, so each supervisor writes its own element without a lock and nothing is
    // moved.
    std::vector<Tally> tallies(chosen.size());
    std::vector<double> seconds(chosen.size());
    std::vector<std::thread> supervisors;
    for (size_t i = 0; i < chosen.size(); ++i) {
        // i is captured by value because the loop moves on while the threads run; the rest can go
        // by reference since main joins the threads before leaving.
        supervisors.emplace_back([&, i] {
            const DWORD start = GetTickCount();
            tallies[i] = Supervise(*chosen[i], options, first);
            // Unsigned subtraction stays right when the tick count wraps: 0x10 minus 0xFFFFFFF0 is
            // 0x20, or 32 ms.
            seconds[i] = (GetTickCount() - start) / 1000.0;
        });
    }
    for (std::thread& supervisor : supervisors) supervisor.join();
    int findings = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        printf("%-14s %lu cases (seed %llu): %d crashes, %d hangs, %d escapes, %.1f s\n", chosen[i]->name,
               options.cases, options.seed, tallies[i].crashes, tallies[i].hangs, tallies[i].escapes, seconds[i]);
        findings += tallies[i].crashes + tallies[i].hangs + tallies[i].escapes;
    }
    return findings == 0 ? 0 : 1;
}
