/*
 * Compiles a line-based text language into action data bytes. ParseActionData splits each line
 * into words, and the first word decides what is added to the chunk, record, group or branch
 * opened last, so the nesting follows from the order of the lines. Cell words go through
 * ParseCell, which gives each a value and a text; ActionNameForHash makes up a name where the
 * source has only a hash. The first error ends the parse and is kept in m_error, and
 * CompileActionData passes the chunks to WriteActBin only when there is none.
 */
#include "ActionDataCompiler.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "NameHash.h"

namespace {

struct NamedId {
    const char* m_name;
    int32_t m_id;
};

// Row types by the name of their line.
const NamedId kLineNames[] = {
    {"anime", 0},           {"attack", 1},         {"invincible", 3},      {"push", 4},
    {"blend", 5},           {"voice", 6},          {"se", 7},              {"trace", 8},
    {"correction", 9},      {"effect", 10},        {"term", 13},           {"end", 14},
    {"termend", 15},        {"next", 19},          {"cancel", 20},         {"move", 21},
    {"statechange", 29},    {"attack35", 35},      {"blood", 38},          {"moveauto", 39},
    {"bullet", 41},         {"bulletnext", 44},    {"model", 47},          {"footsteps", 48},
    {"partsdisp", 50},      {"loss", 51},          {"programeffect", 52},  {"actionlink", 53},
    {"barrier", 54},        {"gravity", 55},       {"neglectinput", 56},   {"screenshake", 75},
    {"damage", 84},         {"marionette", 88},    {"push2", 91},          {"beftransformeffect", 92},
    {"afttransformeffect", 93}, {"beftransformbullet", 94}, {"afttransformbullet", 95}, {"camerazoom", 96},
    {"gamespeed", 97},      {"summons", 98},       {"condpartdisplay", 99}, {"modeldisplay", 100},
    {"item", 104},          {"command", 43},       {"reaction", 49},
};

// Bullet command ids (cell 0 of a type-43 row) by what they do.
const NamedId kCommandNames[] = {
    {"straight", 1},     {"orbit", 2},        {"homing", 3},       {"follow", 4},       {"attack", 5},
    {"effect", 6},       {"ballistic", 7},    {"subbullet", 8},    {"ride", 9},         {"clearattack", 10},
    {"endeffect", 11},   {"model", 12},       {"endmodel", 13},    {"squarestart", 14}, {"squarestrike", 15},
    {"squareend", 16},   {"blood", 17},       {"nop", 18},         {"release", 19},     {"se", 20},
    {"endse", 21},       {"trace", 22},       {"endtrace", 23},    {"blood2", 24},      {"wobble", 25},
    {"sweep", 26},       {"turn", 27},        {"fall", 28},        {"chase", 29},       {"arc", 30},
    {"chasefor", 31},
};

// Condition ids by the name of their class without "CTerm".
const NamedId kTermNames[] = {
    {"PassFrame", 2},      {"HitAttack", 3},     {"InputCoolOK", 4},   {"GEqualImpurity", 5},
    {"MoveLess", 6},       {"GEqualMove", 7},    {"Berserk", 8},       {"Ground", 9},
    {"Wall", 10},          {"WallJump", 11},     {"SecondJump", 12},   {"HoldSub", 13},
    {"ReleaseSub", 14},    {"Mode", 15},         {"DamKey", 16},       {"DamAcn", 17},
    {"WpnDisp", 18},       {"SkillLv", 19},      {"WpnType", 21},      {"Lottery", 22},
    {"PartsExist", 23},    {"PartsLoss", 24},    {"DamSlash", 25},     {"Dam28Key", 26},
    {"Squash", 27},        {"RecoveryBoom", 37}, {"PullAngle", 38},    {"TargetThrow", 40},
    {"WpnLvFinal", 41},    {"StartDead", 42},    {"StartBoom", 43},    {"ContinueHitAttack", 44},
    {"WpnLvFailed", 45},   {"Ecstasy", 46},      {"DD", 47},           {"CoolCombo", 49},
    {"Box", 50},           {"Underground", 51},
};

// Other end ids are written as numbers, since the parser tries ParseInt when a name is not found.
const NamedId kEndNames[] = {{"EndRelKey", 4}};

// Leaves the output alone when nothing matches, so a caller can go on to try the word as a number.
// The comparison is case sensitive.
template <size_t N>
bool FindNamed(const NamedId (&table)[N], const std::string& word, int32_t* out) {
    for (const NamedId& named : table) {
        if (word == named.m_name) {
            *out = named.m_id;
            return true;
        }
    }
    return false;
}

// Base 0 accepts decimal, 0x hex and octal with a leading 0, so "010" is 8. The range covers
// signed and unsigned 32-bit values: "-1" and "0xFFFFFFFF" both give -1. Larger numbers are
// clamped by strtoll to a value that the range check still rejects.
bool ParseInt(const std::string& word, int32_t* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const long long value = std::strtoll(word.c_str(), &end, 0);
    if (*end != '\0' || value < INT32_MIN || value > UINT32_MAX) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// Takes only words with a point or an exponent, so "1" stays an integer while "1.0" is a float.
// The prefix check keeps hex such as "0x1e" out, whose "e" is a digit.
bool ParseFloat(const std::string& word, float* out) {
    if (word.empty() || word.find_first_of(".eE") == std::string::npos) return false;
    if (word.rfind("0x", 0) == 0 || word.rfind("#", 0) == 0) return false;
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (*end != '\0') return false;
    *out = value;
    return true;
}

// Copies the bit pattern and does not convert the number: 1.0f gives 0x3F800000.
int32_t FloatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

bool ParseText(const std::string& word, std::string* text, std::string* error) {
    if (word.size() == 9 && word[0] == '#') {
        int32_t hash = 0;
        if (!ParseInt("0x" + word.substr(1), &hash)) {
            *error = "bad hash " + word;
            return false;
        }
        *text = ActionNameForHash(static_cast<uint32_t>(hash));
        return true;
    }
    // The writer's 32-byte field keeps its last byte zero and would cut a longer text silently, so
    // it is refused here.
    if (word.size() > 31) {
        *error = "text longer than 31 characters: " + word;
        return false;
    }
    *text = word;
    return true;
}

// "k=cell": the column k (0 to 31) and the cell's own word; false for a plain word.
bool SplitColumn(const std::string& word, int32_t* column, std::string* rest) {
    const size_t equals = word.find('=');
    // Only one or two digits may stand before the "=", which keeps atoi in range and leaves
    // "abc=1" a plain word. "7=1.5" gives column 7 and "1.5". On false the outputs are untouched,
    // so the caller's defaults stand.
    if (equals == std::string::npos || equals == 0 || equals > 2) return false;
    for (size_t i = 0; i < equals; ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    *column = std::atoi(word.substr(0, equals).c_str());
    *rest = word.substr(equals + 1);
    return true;
}

// "5|Walk" sets value 5 and text "Walk" separately, and a value that is no number is an error. A
// word without a bar serves as both: "12" gives 12 and "12", "1.5" the float's bits and "1.5", and
// "Walk" gives 0 and "Walk".
bool ParseCell(const std::string& word, ActBinCell* cell, std::string* error) {
    const size_t bar = word.find('|');
    if (bar != std::string::npos) {
        const std::string value = word.substr(0, bar);
        float f = 0.0f;
        int32_t i = 0;
        if (ParseFloat(value, &f)) {
            cell->m_value = FloatBits(f);
        } else if (ParseInt(value, &i)) {
            cell->m_value = i;
        } else {
            *error = "bad value " + value;
            return false;
        }
        return ParseText(word.substr(bar + 1), &cell->m_text, error);
    }
    float f = 0.0f;
    int32_t i = 0;
    cell->m_value = ParseInt(word, &i) ? i : (ParseFloat(word, &f) ? FloatBits(f) : 0);
    return ParseText(word, &cell->m_text, error);
}

// "#" and eight hex digits, ending the word.
bool IsHashWord(const std::string& line, size_t at) {
    const size_t stop = line.find_first_of(" \t\r", at);
    const size_t length = (stop == std::string::npos ? line.size() : stop) - at;
    if (length != 9) return false;
    for (size_t i = at + 1; i < at + 9; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
    return true;
}

bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        // Tested only where a word starts, so the "#" in "5|#0012abcd" belongs to the word. A
        // leading "#" with exactly eight hex digits up to a blank or the line's end is a hash; any
        // other starts a comment.
        if (c == '#' && !IsHashWord(line, at)) break;  // a comment
        // Quotes keep blanks and "#" inside a word and are the only way to write an empty one.
        // There is no escape for a quote.
        if (c == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos) {
                *error = "unterminated quote";
                return false;
            }
            words->push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        const size_t stop = line.find_first_of(" \t\r", at);
        words->push_back(line.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
        at = stop == std::string::npos ? line.size() : stop;
    }
    return true;
}

uint32_t CrcOf(const std::string& text) {
    return vor::CalcNameHash(text.c_str());
}

}  // namespace

// The hash is affine in the bits of a fixed-length text, so the 5 low bits of
// each of seven letters from '@' to '_' are solved for over GF(2).
std::string ActionNameForHash(uint32_t hash) {
    // Seven letters give 35 unknown bits for 32 equations. Longer names are tried only when a
    // shorter one has no solution; ten letters make 50 unknowns, which still fit the 64-bit row
    // masks.
    for (int32_t letters = 7; letters <= 10; ++letters) {
        // "@" has its five low bits clear, so flipping them stays within "@" to "_". The two
        // prefix characters are fixed, hence the 2 added to each letter index.
        std::string base = "n_" + std::string(static_cast<size_t>(letters), '@');
        const uint32_t origin = CrcOf(base);
        const int32_t unknowns = letters * 5;
        std::vector<uint32_t> columns;
        for (int32_t j = 0; j < unknowns; ++j) {
            std::string flipped = base;
            // Unknown j is bit j % 5 of letter j / 5: j = 12 is bit 2 of the third letter, at
            // index 4 of the text. Its column records which hash bits that flip changes.
            flipped[2 + static_cast<size_t>(j / 5)] = static_cast<char>(flipped[2 + static_cast<size_t>(j / 5)] ^ (1 << (j % 5)));
            columns.push_back(CrcOf(flipped) ^ origin);
        }
        // Rows are the 32 hash bits; each row a bit mask of unknowns plus its target bit.
        std::vector<uint64_t> rows(32);
        std::vector<int32_t> target(32);
        // The change that the chosen flips must make together to lead from the base text's hash to
        // the requested one.
        const uint32_t wanted = origin ^ hash;
        for (int32_t r = 0; r < 32; ++r) {
            uint64_t mask = 0;
            for (int32_t j = 0; j < unknowns; ++j)
                if ((columns[static_cast<size_t>(j)] >> r) & 1) mask |= uint64_t{1} << j;
            rows[static_cast<size_t>(r)] = mask;
            target[static_cast<size_t>(r)] = (wanted >> r) & 1;
        }
        std::vector<int32_t> pivotOf(32, -1);
        int32_t rank = 0;
        // Gauss-Jordan elimination: each pivot row ends up with one pivot unknown, numbered in
        // pivotOf. An unknown without a pivot is free and stays 0, which means its bit is not
        // flipped.
        for (int32_t j = 0; j < unknowns && rank < 32; ++j) {
            int32_t pick = -1;
            for (int32_t r = rank; r < 32; ++r)
                if ((rows[static_cast<size_t>(r)] >> j) & 1) {
                    pick = r;
                    break;
                }
            if (pick < 0) continue;
            std::swap(rows[static_cast<size_t>(pick)], rows[static_cast<size_t>(rank)]);
            std::swap(target[static_cast<size_t>(pick)], target[static_cast<size_t>(rank)]);
            // Clears the unknown above the pivot row as well as below, so no back substitution is
            // needed: with the free unknowns at 0, each pivot unknown equals its row's target.
            for (int32_t r = 0; r < 32; ++r) {
                if (r != rank && ((rows[static_cast<size_t>(r)] >> j) & 1)) {
                    rows[static_cast<size_t>(r)] ^= rows[static_cast<size_t>(rank)];
                    target[static_cast<size_t>(r)] ^= target[static_cast<size_t>(rank)];
                }
            }
            pivotOf[static_cast<size_t>(rank)] = j;
            ++rank;
        }
        bool solvable = true;
        // The rows past the rank have no unknowns left, so a target of 1 there would mean 0 = 1
        // and this length cannot give the hash.
        for (int32_t r = rank; r < 32; ++r) solvable &= target[static_cast<size_t>(r)] == 0;
        if (!solvable) continue;
        std::string text = base;
        for (int32_t r = 0; r < rank; ++r) {
            if (target[static_cast<size_t>(r)] == 0) continue;
            const int32_t j = pivotOf[static_cast<size_t>(r)];
            text[2 + static_cast<size_t>(j / 5)] = static_cast<char>(text[2 + static_cast<size_t>(j / 5)] ^ (1 << (j % 5)));
        }
        // The solution holds only as far as the hash is affine over these texts, so the real hash
        // confirms it before the name is returned.
        if (CrcOf(text) == hash) return text;
    }
    // An empty string tells the caller that none of the lengths gave a name.
    return std::string();
}

ActionDataSource ParseActionData(const std::string& text) {
    ActionDataSource out;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> words;
    int32_t number = 0;
    // Returns the source with the chunks read so far as well as the message, so a caller has to
    // look at m_error before using them.
    auto fail = [&](const std::string& what) {
        out.m_error = "line " + std::to_string(number) + ": " + what;
        return out;
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the source.
        ++number;
        std::string error;
        if (!SplitWords(line, &words, &error)) return fail(error);
        if (words.empty()) continue;
        const std::string& op = words[0];
        if (op == "chunk") {
            if (words.size() != 2 || words[1].size() > 31) return fail("chunk takes one name of at most 31 characters");
            out.m_chunks.push_back(ActBinChunk{words[1], {}, {}, {}});
            continue;
        }
        if (out.m_chunks.empty()) return fail("'" + op + "' before the first chunk");
        // Taken anew for each line, because adding a chunk may move the vector's elements.
        ActBinChunk& chunk = out.m_chunks.back();
        if (op == "record") {
            if (words.size() < 2 || words.size() > 3 || words[1].size() > 31) return fail("record takes a name and a key");
            ActBinRecord record;
            record.m_name = words[1];
            // Without a third word the key keeps its default of 0.
            if (words.size() == 3 && !ParseInt(words[2], &record.m_key)) return fail("bad record key " + words[2]);
            chunk.m_records.push_back(record);
            continue;
        }
        if (op == "group") {
            // Opens an empty group that the following branch lines fill; a group without branches
            // is written as a table with count 0.
            chunk.m_combo.emplace_back();
            continue;
        }
        if (op == "branch") {
            if (chunk.m_combo.empty()) return fail("branch outside a group");
            chunk.m_combo.back().emplace_back();
            continue;
        }
        if (op == "step") {
            if (chunk.m_combo.empty() || chunk.m_combo.back().empty()) return fail("step outside a branch");
            if (words.size() != 4) return fail("step takes a label, a link and an action");
            ActBinRow row;
            // Goes through ParseCell like any row cell, so a label can also be written as
            // "value|text" or as a hash.
            for (size_t i = 1; i < 4; ++i) {
                ActBinCell cell;
                if (!ParseCell(words[i], &cell, &error)) return fail(error);
                row.m_cells.push_back(cell);
            }
            chunk.m_combo.back().back().push_back(row);
            continue;
        }
        if (op == "int" || op == "float" || op == "at") {
            if (words.size() != 2) return fail(op + " takes one value");
            int32_t value = 0;
            float f = 0.0f;
            if (op == "float") {
                char* end = nullptr;
                // Uses strtof directly and not ParseFloat, because the statement already says the
                // type: "float 1" is accepted and gives the bits of 1.0.
                f = std::strtof(words[1].c_str(), &end);
                if (*end != '\0') return fail("bad float " + words[1]);
                value = FloatBits(f);
            } else if (!ParseInt(words[1], &value)) {
                return fail("bad number " + words[1]);
            }
            if (op == "at") {
                // "at" moves forward to an absolute offset in the raw bytes and fills the gap with
                // zeros. After three ints the size is 12, so "at 32" adds 20 bytes and "at 8"
                // fails, as does a negative offset. The cap is 1048576.
                if (value < static_cast<int32_t>(chunk.m_raw.size()) || value > (1 << 20)) return fail("offset behind the data");
                chunk.m_raw.resize(static_cast<size_t>(value), 0);
                continue;
            }
            for (int i = 0; i < 4; ++i) chunk.m_raw.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
            continue;
        }
        if (op == "row" || op == "term" || op == "end" || op == "cmd") {
            if (chunk.m_records.empty()) return fail(op + " outside a record");
            ActBinRow row;
            if (op == "row") {
                if (words.size() < 2) return fail("row takes a type");
                // The number is tried first, then the name, so "row 1" and "row attack" give the
                // same type.
                if (!ParseInt(words[1], &row.m_type) && !FindNamed(kLineNames, words[1], &row.m_type))
                    return fail("unknown row type " + words[1]);
            } else {
                if (words.size() < 2) return fail(op + " takes an id");
                int32_t id = 0;
                const bool named = op == "term"  ? FindNamed(kTermNames, words[1], &id)
                                   : op == "end" ? FindNamed(kEndNames, words[1], &id)
                                                 : FindNamed(kCommandNames, words[1], &id);
                if (!named && !ParseInt(words[1], &id)) return fail("unknown " + op + " id " + words[1]);
                row.m_type = op == "term" ? 13 : op == "end" ? 14 : 43;
                // The id takes cell 0, so the first plain word after it goes to cell 1; in a "row"
                // line it goes to cell 0.
                row.m_cells.push_back(ActBinCell{id, std::to_string(id)});
            }
            for (size_t i = 2; i < words.size(); ++i) {
                // A word without "k=" goes to the next free column.
                int32_t column = static_cast<int32_t>(row.m_cells.size());
                std::string word = words[i];
                if (SplitColumn(words[i], &column, &word)) {
                    if (column >= 32) return fail("no column " + std::to_string(column));
                    // Columns may only go forward, as the cells are appended in order; this also
                    // means the resize below never drops a cell.
                    if (column < static_cast<int32_t>(row.m_cells.size()))
                        return fail("column " + std::to_string(column) + " is already written");
                }
                if (column >= 32) return fail("more than 32 cells");
                ActBinCell cell;
                if (!ParseCell(word, &cell, &error)) return fail(error);
                // Fills skipped columns with the default 0 and "-": "row 1 5 4=7" writes cell 0 as
                // 5, cells 1 to 3 as defaults and cell 4 as 7, and a further plain word goes to
                // cell 5.
                row.m_cells.resize(static_cast<size_t>(column));
                row.m_cells.push_back(cell);
            }
            // A command's readers take cells up to 29: the row holds them all.
            if (op == "cmd") row.m_cells.resize(32);
            chunk.m_records.back().m_rows.push_back(row);
            continue;
        }
        return fail("unknown statement " + op);
    }
    // A table chunk with nothing in it is an empty table, not an empty payload.
    for (ActBinChunk& chunk : out.m_chunks) {
        const bool rawKind = chunk.m_name == "EnParam" || chunk.m_name == "PlParam" ||
                             chunk.m_name == "DamageDirection" || chunk.m_name == "AIState";
        // Four zero bytes are a count of 0, which WriteActBin copies out as raw payload. The four
        // names above are exempt and keep a payload of length 0.
        if (!rawKind && chunk.m_records.empty() && chunk.m_combo.empty() && chunk.m_raw.empty())
            chunk.m_raw.assign(4, 0);
    }
    return out;
}

// On failure the output vector is left as it was. The error pointer may be null, the output
// pointer may not.
bool CompileActionData(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    const ActionDataSource source = ParseActionData(text);
    if (!source.m_error.empty()) {
        if (error != nullptr) *error = source.m_error;
        return false;
    }
    *out = WriteActBin(source.m_chunks);
    return true;
}

// The folder is fixed when the program is built. A file that cannot be opened and an empty one
// both give an empty string. Binary mode keeps carriage returns, which SplitWords skips as blanks.
std::string SampleActionDataSource(const char* sample) {
    std::ifstream file(std::string(KZR_ACTION_SOURCE_DIR) + "/" + sample + ".act", std::ios::binary);
    if (!file) return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An empty result stands for an unreadable, empty or faulty sample alike, and the message is
// dropped; CompileActionData gives the reason for a parse error.
std::vector<uint8_t> CompileSampleActionData(const char* sample) {
    std::vector<uint8_t> out;
    std::string error;
    const std::string text = SampleActionDataSource(sample);
    if (text.empty() || !CompileActionData(text, &out, &error)) out.clear();
    return out;
}
