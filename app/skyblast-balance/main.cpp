// skyblast-balance: plays the autopilot over many seeds, each in its own headless game
// process with its own fresh data folder, and sums the runs up per level in balance.csv,
// then draws the plots with balance_plots.py (found beside this program). Beside each
// autopilot run it plays a player who never steers (START and CONTINUE pressed every 150
// frames, nothing else) with the same seed, to show where flying straight ends.
//
//   skyblast-balance --seeds N --levels L --out DIR [--jobs J] [--first-seed S]
//                    [--skyblast PATH] [--python PATH] [--no-plots]

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. Spawn passes it on, so the games and Python
// inherit this program's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: skyblast-balance --seeds N --levels L --out DIR [options]\n"
    "  --seeds N         play N seeds (the first is --first-seed)\n"
    "  --levels L        each run stops after L cleared levels (as skyblast --levels)\n"
    "  --out DIR         write balance.csv, the plots and each run's output (runs/) here\n"
    "  --jobs J          games played at once (default: the number of cores)\n"
    "  --first-seed S    seed of the first run (default 1)\n"
    "  --skyblast PATH   the game to run (default: skyblast beside this program)\n"
    "  --python PATH     the Python that draws the plots (default: the system's\n"
    "                    /usr/bin/python3, where Debian's python3-matplotlib lives, else python3)\n"
    "  --no-plots        write the table only\n";

// Zero and empty mean "not given". ParseArguments relies on that to report missing options and to
// fill in the defaults.
struct Options {
    int seeds = 0;
    int levels = 0;
    fs::path out;
    int jobs = 0;
    long firstSeed = 1;
    fs::path skyblast;
    std::string python;
    bool plots = true;
};

// The whole text must be one number: "12x" fails because the parse stops before the x, and empty
// or overflowing text fails through the error code.
std::optional<long> ParseNumber(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Follows the Linux link to the running executable, so files beside the program are found from
// whatever folder it is started in. If the link can't be read, the current folder is used.
fs::path SelfFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

// Returns an exit status when the program should stop at once.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read the value as an option.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skyblast-balance: %.*s needs a value\n%s", static_cast<int>(arg.size()),
                             arg.data(), kUsage);
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        // Accepts least to 1000000. The upper bound keeps the later casts to int, and products
        // such as 2000L * levels, within range.
        auto number = [&](long least) -> std::optional<long> {
            auto text = value();
            if (!text) {
                return std::nullopt;
            }
            auto n = ParseNumber(*text);
            if (!n || *n < least || *n > 1000000) {
                std::fprintf(stderr, "skyblast-balance: %.*s wants a whole number from %ld, not '%.*s'\n",
                             static_cast<int>(arg.size()), arg.data(), least, static_cast<int>(text->size()),
                             text->data());
                return std::nullopt;
            }
            return n;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--seeds" || arg == "--levels" || arg == "--jobs") {
            // The least value of 1 keeps 0 free to mean "not given" in the checks after the loop.
            auto n = number(1);
            if (!n) {
                return 2;
            }
            (arg == "--seeds"    ? options.seeds
             : arg == "--levels" ? options.levels
                                 : options.jobs) = static_cast<int>(*n);
        } else if (arg == "--first-seed") {
            auto n = number(0);
            if (!n) {
                return 2;
            }
            options.firstSeed = *n;
        } else if (arg == "--out" || arg == "--skyblast" || arg == "--python") {
            auto text = value();
            if (!text || text->empty()) {
                return 2;
            }
            if (arg == "--python") {
                options.python = std::string(*text);
            } else {
                (arg == "--out" ? options.out : options.skyblast) = fs::path(std::string(*text));
            }
        } else if (arg == "--no-plots") {
            options.plots = false;
        } else {
            std::fprintf(stderr, "skyblast-balance: unknown option '%.*s'\n%s", static_cast<int>(arg.size()),
                         arg.data(), kUsage);
            return 2;
        }
    }
    if (options.seeds == 0 || options.levels == 0 || options.out.empty()) {
        std::fprintf(stderr, "skyblast-balance: --seeds, --levels and --out are needed\n%s", kUsage);
        return 2;
    }
    // hardware_concurrency may return 0 when the number of cores is unknown, and the game loop
    // needs at least one slot to make progress.
    if (options.jobs == 0) {
        options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    // The limit is seeds, not games: with 1 seed and 8 cores this gives 1 job, and the seed's two
    // games run one after the other.
    options.jobs = std::min(options.jobs, options.seeds);
    // A bare "python3" is enough as a fallback, since Spawn searches PATH for names without a
    // slash.
    if (options.python.empty()) {
        options.python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    }
    if (options.skyblast.empty()) {
        options.skyblast = SelfFolder() / "skyblast";
    }
    return std::nullopt;
}

// Starts argv[0] with the arguments given, standard output and error into the two files.
// Returns the child's id, or -1.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) {
    // These actions take effect in the child only, so this program's own streams stay as they are.
    // Output files left by an earlier run are emptied, and reads from standard input meet end of
    // file at once.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the call. The const_cast only
    // satisfies the C signature, and the closing null marks the end of the list.
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so success is 0, and pid is used only in that
    // case.
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
int WaitFor(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means wait again. Other
    // errors give up with -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reports on stderr, which leaves stdout to the results table. On a terminal one bar is redrawn in
// place; otherwise each finished seed gets its own line, so logs hold no carriage returns. It
// counts seeds, not games.
class Progress {
public:
    // Draw reads the members, which is possible here because all of them are initialised before
    // the constructor body runs.
    Progress(int total) : mTotal(total), mTerminal(isatty(STDERR_FILENO) != 0), mStart(Clock::now()) { Draw(); }
    void Done(long seed, bool ok) {
        ++mDone;
        if (mTerminal) {
            Draw();
        } else {
            std::fprintf(stderr, "seed %ld %s (%d/%d, %.1f s)\n", seed, ok ? "done" : "FAILED", mDone, mTotal,
                         Seconds());
        }
    }
    void Finish() {
        // Draw leaves the cursor on the bar's line, so this newline keeps later messages off it.
        if (mTerminal) {
            std::fputc('\n', stderr);
        }
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - mStart).count(); }

private:
    using Clock = std::chrono::steady_clock;
    void Draw() {
        if (!mTerminal) {
            return;
        }
        constexpr int kWidth = 30;
        // Integer division rounds down: 3 of 8 seeds give 3 * 30 / 8 = 11 marks and 19 dashes. A
        // total of 0 draws a full bar rather than dividing by zero.
        int filled = mTotal > 0 ? mDone * kWidth / mTotal : kWidth;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '-');
        std::fprintf(stderr, "\r[%s] %d/%d seeds  %.1f s", bar.c_str(), mDone, mTotal, Seconds());
        std::fflush(stderr);
    }
    int mTotal;
    int mDone = 0;
    bool mTerminal;
    Clock::time_point mStart;
};

// One try of a level: from its start to its clear or to the death that ended the run.
struct Try {
    int level = 0;
    bool cleared = false;
    // Revives used within this try, not the run's count so far.
    int revives = 0;
    // Frame numbers as the game lists them; empty when the deaths field is "-".
    std::vector<long> deathFrames;
    long score = 0;  // gained in the try
    long gold = 0;   // earned in the try (revive prices added back)
    long kills = 0;
    long hp = 0;
    double dps = 0;
};

// Filled in two steps for one seed: ReadRun stores the autopilot's part and ReadNoSteer the
// noSteer fields. The tries keep the order of the game's output, which Summarise needs to find the
// first run.
struct RunResult {
    long seed = 0;
    std::vector<Try> tries;
    // The level of the no-steering player's first death, 0 when it was never shot down.
    int noSteerDeath = 0;
    int noSteerLevels = 0;  // the levels it reached
    long lotteryPrice = 0;
    long revivePrice = 0;
    bool complete = false;  // the summary line was seen
};

// "key value key value ...", after the first word when it only names the line's kind; a
// last lone word is a flag.
std::map<std::string, std::string> Fields(const std::string& line, std::string& flag, bool skipKind) {
    // "level 3 score 500 died" gives level=3 and score=500 with the flag "died". Level lines are
    // read without skipKind because their first word is itself a key; "prices" and "summary" lines
    // need it, or every pair would shift by one word.
    std::istringstream in(line);
    std::map<std::string, std::string> fields;
    std::string key;
    std::string value;
    if (skipKind) {
        in >> key;
    }
    while (in >> key) {
        if (!(in >> value)) {
            // Set only when a word has no partner, so the caller must pass in an empty flag to
            // tell the two cases apart.
            flag = key;
            break;
        }
        fields[key] = value;
    }
    return fields;
}

// A missing field and one that is not a whole number both read as 0. Callers that must tell these
// apart check the map first, as ReadRun does for the balance fields.
long Number(const std::map<std::string, std::string>& fields, const char* key) {
    auto it = fields.find(key);
    if (it == fields.end()) {
        return 0;
    }
    return ParseNumber(it->second).value_or(0);
}

// Reads one game's output; false with a message when it is not a balance run's output.
bool ReadRun(const fs::path& file, RunResult& run, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    // Score, gold and revives are treated as running totals. These hold the totals at the end of
    // the previous try, so a subtraction gives what belongs to the current one.
    long lastScore = 0;
    long lastGold = 0;
    long lastRevives = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::string flag;
        // This line has to come before the level lines, because the revive price read here is used
        // to work out each try's gold.
        if (line.rfind("prices ", 0) == 0) {
            auto fields = Fields(line, flag, true);
            run.lotteryPrice = Number(fields, "lottery");
            run.revivePrice = Number(fields, "revive");
        } else if (line.rfind("summary ", 0) == 0) {
            run.complete = true;
        } else if (line.rfind("level ", 0) == 0) {
            auto fields = Fields(line, flag, false);
            // Number would turn missing fields into zeros and quietly pull the averages down, so
            // such a line ends the read with an error.
            if (!fields.count("hp") || !fields.count("dps") || !fields.count("deaths")) {
                error = file.string() + ": a level line without the balance fields: " + line;
                return false;
            }
            Try t;
            t.level = static_cast<int>(Number(fields, "level"));
            // Only "died" marks a failed try; a line with no flag counts as cleared.
            t.cleared = flag != "died";
            long revives = Number(fields, "revives");
            // The count so far less the earlier one: a total going from 1 to 3 means 2 revives in
            // this try. A drop is held at 0.
            t.revives = static_cast<int>(std::max(0L, revives - lastRevives));
            long score = Number(fields, "score");
            long gold = Number(fields, "gold");
            t.score = score - lastScore;
            // The n-th gold revive of a run costs n times the revive price.
            long spent = 0;
            // With a price of 100 and revives going from 1 to 3, this adds 200 + 300 = 500. Gold
            // that went from 900 to 700 then counts as 700 - 900 + 500 = 300 earned.
            for (long n = lastRevives + 1; n <= revives; ++n) {
                spent += n * run.revivePrice;
            }
            t.gold = gold - lastGold + spent;
            t.kills = Number(fields, "kills");
            t.hp = Number(fields, "hp");
            // The field is known to exist from the check above, so the [] lookup adds nothing. dps
            // may have a fraction, which Number would read as 0.
            t.dps = std::strtod(fields["dps"].c_str(), nullptr);
            std::string deaths = fields["deaths"];
            // A lone "-" stands for no deaths, while "120,480" gives two frames.
            if (deaths != "-") {
                std::istringstream list(deaths);
                std::string frame;
                while (std::getline(list, frame, ',')) {
                    t.deathFrames.push_back(ParseNumber(frame).value_or(0));
                }
            }
            // t is moved from here, so the lines below read the stored try through
            // run.tries.back().
            run.tries.push_back(std::move(t));
            lastGold = gold;
            // A death that is not revived starts the run again from nothing but the gold.
            lastScore = run.tries.back().cleared ? score : 0;
            lastRevives = run.tries.back().cleared ? revives : 0;
        }
    }
    // Without a summary line the output is taken as incomplete, and its tries must not enter the
    // averages.
    if (!run.complete) {
        error = file.string() + ": the run has no summary line";
        return false;
    }
    return true;
}

// The no-steering player's output: its level lines, whose deaths field lists the level's
// deaths (revived or not).
bool ReadNoSteer(const fs::path& file, RunResult& run, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    bool complete = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string flag;
        if (line.rfind("summary ", 0) == 0) {
            complete = true;
            // A death in a level that never ended has no level line: it was the next one.
            if (Number(Fields(line, flag, true), "deaths") > 0 && run.noSteerDeath == 0) {
                // Example: clean lines for levels 1 and 2 and a summary with deaths 1 put the
                // death in level 3. This works only because the summary is read after the level
                // lines.
                run.noSteerDeath = run.noSteerLevels + 1;
            }
        } else if (line.rfind("level ", 0) == 0) {
            auto fields = Fields(line, flag, false);
            int level = static_cast<int>(Number(fields, "level"));
            // The highest level with a line of its own; a level still being flown when the frames
            // run out is not counted.
            run.noSteerLevels = std::max(run.noSteerLevels, level);
            auto deaths = fields.find("deaths");
            bool died = flag == "died" || (deaths != fields.end() && deaths->second != "-");
            // Only the first death is kept. Later ones say nothing more about how far flying
            // straight gets.
            if (died && run.noSteerDeath == 0) {
                run.noSteerDeath = level;
            }
        }
    }
    if (!complete) {
        error = file.string() + ": the no-steering run has no summary line";
        return false;
    }
    return true;
}

// The presses of a player who never steers: confirm every 150 frames (START, CONTINUE,
// and whatever a pop-up's main button is).
std::string NoSteerPresses(long frames) {
    // For 400 frames the list is "30:confirm,180:confirm,330:confirm". The presses start at frame
    // 30 and stay below the frame limit.
    std::string list;
    for (long f = 30; f < frames; f += 150) {
        list += (list.empty() ? "" : ",") + std::to_string(f) + ":confirm";
    }
    return list;
}

// Totals for one level over all seeds. A seed may try a level several times, so some fields count
// seeds and others count tries.
struct LevelRow {
    // This and the next two count seeds, each at most once, so they can be shown as a share of all
    // seeds.
    int reached = 0;
    int cleared = 0;
    int clearedNoRevive = 0;
    // Tries, clears and deaths count every attempt, so they can exceed the number of seeds.
    int tries = 0;
    int clears = 0;
    int deaths = 0;
    std::vector<long> deathFrames;
    // From here to dps the fields hold sums while Summarise gathers the tries, and averages per
    // try once it returns.
    double score = 0;
    double gold = 0;
    double kills = 0;
    double hp = 0;
    double dps = 0;
    int firstRun = 0;  // seeds whose first run (no death on the way) cleared the level
    int noSteer = 0;   // seeds whose no-steering player cleared it before any death
};

std::string Fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Makes one row per level from all runs. The row's index is the level, so rows[0] is only padding.
// maxLevel is set to the highest level found in the tries, not to the number asked for with
// --levels.
std::vector<LevelRow> Summarise(const std::vector<RunResult>& runs, int& maxLevel) {
    maxLevel = 0;
    for (const RunResult& run : runs) {
        for (const Try& t : run.tries) {
            maxLevel = std::max(maxLevel, t.level);
        }
    }
    std::vector<LevelRow> rows(static_cast<std::size_t>(maxLevel) + 1);
    for (const RunResult& run : runs) {
        // The first run: the tries from level 1 up to the first death.
        for (const Try& t : run.tries) {
            // A death ends the first run even if it was revived and the level then cleared. A seed
            // that clears 1 and 2 cleanly and is revived in 3 counts for levels 1 and 2 only.
            if (!t.deathFrames.empty() || !t.cleared) {
                break;
            }
            if (t.level > 0 && t.level <= maxLevel) {
                ++rows[static_cast<std::size_t>(t.level)].firstRun;
            }
        }
        // A first death in level 4 credits levels 1 to 3; with no death, all levels reached count.
        // The loop below also stops at maxLevel, since this player may get further than the rows
        // go.
        const int straight = run.noSteerDeath > 0 ? run.noSteerDeath - 1 : run.noSteerLevels;
        for (int l = 1; l <= std::min(straight, maxLevel); ++l) {
            ++rows[static_cast<std::size_t>(l)].noSteer;
        }
        // Marks of 0 or 1 for this seed alone, added to the rows after its tries. A seed that dies
        // in level 2 and clears it on the second try adds 2 to tries but 1 to reached and cleared.
        std::vector<int> reached(rows.size()), cleared(rows.size()), clean(rows.size());
        for (const Try& t : run.tries) {
            if (t.level <= 0) {
                continue;
            }
            LevelRow& row = rows[static_cast<std::size_t>(t.level)];
            reached[static_cast<std::size_t>(t.level)] = 1;
            cleared[static_cast<std::size_t>(t.level)] |= t.cleared ? 1 : 0;
            // One clear without a revive is enough, even when other tries of the level ended in
            // death.
            clean[static_cast<std::size_t>(t.level)] |= t.cleared && t.revives == 0 ? 1 : 0;
            ++row.tries;
            row.clears += t.cleared ? 1 : 0;
            row.deaths += static_cast<int>(t.deathFrames.size());
            row.deathFrames.insert(row.deathFrames.end(), t.deathFrames.begin(), t.deathFrames.end());
            row.score += static_cast<double>(t.score);
            row.gold += static_cast<double>(t.gold);
            row.kills += static_cast<double>(t.kills);
            row.hp += static_cast<double>(t.hp);
            row.dps += t.dps;
        }
        for (std::size_t l = 1; l < rows.size(); ++l) {
            rows[l].reached += reached[l];
            rows[l].cleared += cleared[l];
            rows[l].clearedNoRevive += clean[l];
        }
    }
    // Averages are per try, not per seed. Levels without tries keep their zeros, which also avoids
    // a division by zero.
    for (LevelRow& row : rows) {
        if (row.tries > 0) {
            double n = row.tries;
            row.score /= n;
            row.gold /= n;
            row.kills /= n;
            row.hp /= n;
            row.dps /= n;
        }
        // The frames were added seed by seed; sorting puts them in order of time within the level
        // for the table.
        std::sort(row.deathFrames.begin(), row.deathFrames.end());
    }
    return rows;
}

// The column order must match the order in which WriteCsv writes its values.
constexpr const char* kHeader =
    "level,seeds,reached,cleared,cleared_no_revive,survival,survival_no_revive,tries,clears,deaths,death_frames,"
    "score,gold,kills,hp,dps,lottery_price,revive_price,first_run,no_steer";

bool WriteCsv(const fs::path& file, const std::vector<LevelRow>& rows, int seeds, long lottery, long revive) {
    std::ofstream out(file, std::ios::trunc);
    out << kHeader << '\n';
    for (std::size_t l = 1; l < rows.size(); ++l) {
        const LevelRow& r = rows[l];
        std::string frames;
        // Joined with semicolons because commas separate the columns; a level without deaths
        // leaves the cell empty.
        for (long f : r.deathFrames) {
            frames += (frames.empty() ? "" : ";") + std::to_string(f);
        }
        // Survival is a share of all seeds, not of those that reached the level: 7 clears among 20
        // seeds give 35.0. Row 0 is skipped, as levels start at 1.
        out << l << ',' << seeds << ',' << r.reached << ',' << r.cleared << ',' << r.clearedNoRevive << ','
            << Fixed(100.0 * r.cleared / seeds, 1) << ',' << Fixed(100.0 * r.clearedNoRevive / seeds, 1) << ','
            << r.tries << ',' << r.clears << ',' << r.deaths << ',' << frames << ',' << Fixed(r.score, 1) << ','
            << Fixed(r.gold, 1) << ',' << Fixed(r.kills, 1) << ',' << Fixed(r.hp, 1) << ',' << Fixed(r.dps, 1) << ','
            << lottery << ',' << revive << ',' << r.firstRun << ',' << r.noSteer << '\n';
    }
    // Buffered data may fail only when it is written out, so the flush must come before the
    // stream's state is returned.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

// Plays all the games, then reads their output, writes the table and draws the plots. Each stage
// needs the one before it to have succeeded. Returns 2 for bad arguments and 1 for a later
// failure.
int main(int argc, char** argv) {
    Options options;
    if (auto status = ParseArguments(argc, argv, options)) {
        return *status;
    }
    std::error_code error;
    const fs::path runsDir = options.out / "runs";
    // Makes the output folder too where needed. Folders that already exist are no error, so a run
    // can be repeated into the same place.
    fs::create_directories(runsDir, error);
    if (error) {
        std::fprintf(stderr, "skyblast-balance: cannot create %s: %s\n", runsDir.c_str(), error.message().c_str());
        return 1;
    }
    // Checked once up front, so a wrong path gives one message instead of a failure for every
    // game.
    if (access(options.skyblast.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "skyblast-balance: cannot run %s\n", options.skyblast.c_str());
        return 1;
    }

    // A child process still running; its pid leads back to the seed when waitpid reports an end.
    struct Job {
        long seed;
        pid_t pid;
        bool noSteer;
    };
    // Enough frames for the no-steering player to fly every level asked for.
    const long noSteerFrames = std::min<long>(2000L * options.levels, 60000L);
    // With 5 levels the limit is 10000 frames and the list holds 67 presses. The 60000 cap is
    // reached at 30 levels.
    const std::string noSteerPresses = NoSteerPresses(noSteerFrames);
    std::vector<Job> running;
    // A seed appears twice when both its games fail; the duplicates are removed before the report.
    std::vector<long> failed;
    Progress progress(options.seeds);
    const long end = options.firstSeed + options.seeds;
    // Every seed twice: the autopilot, then the no-steering player.
    long next = 0;
    const long total = 2L * options.seeds;
    // Games still to finish for each seed, indexed by seed - firstSeed. Progress hears of a seed
    // only when its entry reaches 0, whichever of the two games ends last.
    std::vector<int> partsLeft(static_cast<std::size_t>(options.seeds), 2);
    auto file = [&](long seed, const char* suffix) { return runsDir / ("seed-" + std::to_string(seed) + suffix); };
    while (next < total || !running.empty()) {
        // Fills every free slot before waiting, so up to jobs games run at once.
        while (next < total && static_cast<int>(running.size()) < options.jobs) {
            // Even numbers are autopilot games and odd ones no-steering games. With first seed 1,
            // games 0 and 1 belong to seed 1, and games 2 and 3 to seed 2.
            const bool noSteer = next % 2 == 1;
            const long seed = options.firstSeed + next / 2;
            ++next;
            const fs::path data = file(seed, noSteer ? ".nosteer.data" : ".data");
            fs::remove_all(data, error);  // every run starts from a new player's save
            fs::create_directories(data, error);
            std::vector<std::string> args;
            if (noSteer) {
                // This game is given a frame limit in place of --levels, as a player who never
                // steers may not clear the levels asked for.
                args = {options.skyblast.string(),
                        "--headless",
                        "--consent",
                        "yes",
                        "--balance",
                        "--seed",
                        std::to_string(seed),
                        "--press",
                        noSteerPresses,
                        "--frames",
                        std::to_string(noSteerFrames),
                        "--record",
                        (data / "run.replay").string(),
                        "--data-dir",
                        data.string()};
            } else {
                args = {options.skyblast.string(),
                        "--headless",
                        "--consent",
                        "yes",
                        "--autoplay",
                        "--balance",
                        "--levels",
                        std::to_string(options.levels),
                        "--seed",
                        std::to_string(seed),
                        "--data-dir",
                        data.string()};
            }
            pid_t pid = Spawn(args, file(seed, noSteer ? ".nosteer.txt" : ".txt"),
                              file(seed, noSteer ? ".nosteer.log" : ".log"));
            if (pid < 0) {
                // A game that could not start is booked as finished and failed at once, since no
                // child will ever report for it. Without this the seed's count would never reach
                // 0.
                failed.push_back(seed);
                if (--partsLeft[static_cast<std::size_t>(seed - options.firstSeed)] == 0) {
                    progress.Done(seed, false);
                }
                continue;
            }
            running.push_back({seed, pid, noSteer});
        }
        // Reached when the last games could not be started: waiting would fail with no child left.
        if (running.empty()) {
            break;
        }
        int status = 0;
        // Returns for whichever child ends first, so a short game frees its slot without waiting
        // for longer ones.
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        auto it = std::find_if(running.begin(), running.end(), [pid](const Job& j) { return j.pid == pid; });
        // A child that is not in the list holds no slot, so it is ignored.
        if (it == running.end()) {
            continue;
        }
        // Ending by a signal counts as failure just as a nonzero exit does. The remaining games
        // still run, so the final report names every failed seed.
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok) {
            failed.push_back(it->seed);
        }
        if (--partsLeft[static_cast<std::size_t>(it->seed - options.firstSeed)] == 0) {
            // The seed is good only if neither of its games is in the failed list; the current one
            // was added just above.
            progress.Done(it->seed, std::find(failed.begin(), failed.end(), it->seed) == failed.end());
        }
        running.erase(it);
    }
    progress.Finish();
    // Taken before the output is read and plotted, so the time printed covers the games alone.
    const double seconds = progress.Seconds();
    if (!failed.empty()) {
        // unique drops only neighbouring duplicates, so the list has to be sorted first.
        std::sort(failed.begin(), failed.end());
        failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
        for (long seed : failed) {
            std::fprintf(stderr, "skyblast-balance: the game of seed %ld failed; see %s\n", seed,
                         file(seed, ".log").c_str());
        }
        return 1;
    }

    // Read in seed order rather than in the order the games ended, so the table does not depend on
    // timing or the number of jobs.
    std::vector<RunResult> runs;
    for (long seed = options.firstSeed; seed < end; ++seed) {
        RunResult run;
        run.seed = seed;
        std::string message;
        // Both reads fill the same run. The second is skipped when the first fails, so message
        // holds the first problem.
        if (!ReadRun(file(seed, ".txt"), run, message) || !ReadNoSteer(file(seed, ".nosteer.txt"), run, message)) {
            std::fprintf(stderr, "skyblast-balance: %s\n", message.c_str());
            return 1;
        }
        runs.push_back(std::move(run));
    }
    int maxLevel = 0;
    std::vector<LevelRow> rows = Summarise(runs, maxLevel);
    const fs::path csv = options.out / "balance.csv";
    // The prices come from the first seed's run. front() is valid because at least one seed is
    // required.
    if (!WriteCsv(csv, rows, options.seeds, runs.front().lotteryPrice, runs.front().revivePrice)) {
        std::fprintf(stderr, "skyblast-balance: cannot write %s\n", csv.c_str());
        return 1;
    }
    std::printf("%d seeds x %d levels in %.1f s with %d jobs; wrote %s\n", options.seeds, options.levels, seconds,
                options.jobs, csv.c_str());
    std::printf("level  cleared  no-revive  first-run  no-steer  tries  deaths      hp     dps\n");
    for (std::size_t l = 1; l < rows.size(); ++l) {
        const LevelRow& r = rows[l];
        std::printf("%5zu  %6.1f%%  %8.1f%%  %9d  %8d  %5d  %6d  %6.0f  %6.1f\n", l, 100.0 * r.cleared / options.seeds,
                    100.0 * r.clearedNoRevive / options.seeds, r.firstRun, r.noSteer, r.tries, r.deaths, r.hp, r.dps);
    }
    // The two figures the curve is tuned by.
    const int upTo = std::min(10, maxLevel);
    std::printf("first run: levels 1-%d cleared in %d of %d seeds, level 1 in %d\n", upTo,
                rows[static_cast<std::size_t>(upTo)].firstRun, options.seeds, rows.size() > 1 ? rows[1].firstRun : 0);
    int worst = 0;
    int never = 0;
    std::string levels;
    for (const RunResult& run : runs) {
        // The latest first death among the seeds. It is printed only when never is 0, as only then
        // was every seed shot down by that level.
        worst = std::max(worst, run.noSteerDeath);
        never += run.noSteerDeath == 0 ? 1 : 0;
        // Lists one entry per seed in seed order, such as "3 - 5", where "-" stands for no death.
        levels += (levels.empty() ? "" : " ") + (run.noSteerDeath > 0 ? std::to_string(run.noSteerDeath) : "-");
    }
    if (never > 0) {
        std::printf("no steering: not shot down in %d of %d seeds (first deaths by seed: %s)\n", never, options.seeds,
                    levels.c_str());
    } else {
        std::printf("no steering: shot down by level %d in every seed (first deaths by seed: %s)\n", worst,
                    levels.c_str());
    }
    // Shows the table before the wait for the plots, and ahead of an error message on stderr.
    std::fflush(stdout);

    if (options.plots) {
        const fs::path script = SelfFolder() / "balance_plots.py";
        pid_t pid = Spawn({options.python, script.string(), csv.string(), options.out.string()},
                          options.out / "plots.txt", options.out / "plots.log");
        // -1 covers a script that could not be started as well as one that did not exit normally.
        int status = pid < 0 ? -1 : WaitFor(pid);
        // The script's own error output is passed on to explain the failure. balance.csv is
        // already written and stays in place, though the exit status is 1.
        if (status != 0) {
            std::ifstream log(options.out / "plots.log");
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "skyblast-balance: the plots were not drawn (status %d)\n%s", status, text.c_str());
            return 1;
        }
        std::ifstream listing(options.out / "plots.txt");
        std::string line;
        // Each line the script printed is repeated here with "wrote" in front.
        while (std::getline(listing, line)) {
            std::printf("wrote %s\n", line.c_str());
        }
    }
    return 0;
}
