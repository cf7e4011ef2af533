/*
 * Turns the indented text form of a script into compiled bytes, working line by line. A line is
 * cut into tokens, and its indentation, checked against a stack of open lines, decides which node
 * becomes its parent. The first token picks the kind; the rest become attribute pairs, looked up
 * in that kind's alias table or, for If, While and Set, read as operators with operands. Nodes
 * gather in a ScriptWriter, which lays out the buffer only once the last line has passed. A fault
 * in a line travels as a LineError to CompileScript, which adds the line number.
 */
#include "AvsScriptCompiler.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstdint>

#include "AvsScriptWriter.h"
#include "NameHash.h"
#include "ScriptFormat.h"

namespace avstools {
namespace {

using avs::AttributeEncoding;

// Serves attribute names and operators alike. For an operator, m_id is the id of the pair that
// will hold its right operand.
struct Alias {
    const char* m_name;
    int32_t m_id;
};

// A kind listed with kNone still takes attributes written by id number, because AddAttribute tries
// the digit form before it looks at the aliases.
struct KindInfo {
    const char* m_name;
    int32_t m_kind;
    const Alias* m_aliases;  // ended by a null name
};

// One word can stand for different ids in different kinds: label is 17 on Goto and Option but 0 on
// Label, and mode is 12 on Actor and Camera but 36 on Event and Bgm. A name must therefore be
// looked up in its own kind's list. A list without its null entry would send FindAlias past the
// end.
const Alias kNone[] = {{nullptr, 0}};
const Alias kP[] = {{"speaker", 0}, {"voice", 1}, {"time", 18}, {nullptr, 0}};
const Alias kJump[] = {{"script", 4}, {"label", 17}, {nullptr, 0}};
const Alias kLabel[] = {{"label", 0}, {nullptr, 0}};
const Alias kTime[] = {{"time", 18}, {nullptr, 0}};
const Alias kName[] = {{"name", 4}, {nullptr, 0}};
// Both spellings lead to id 4, so a line that uses both gets two pairs with the same id.
const Alias kChild[] = {{"script", 4}, {"name", 4}, {nullptr, 0}};
const Alias kCg[] = {{"key", 0},     {"name", 4},    {"x", 20},      {"y", 21},       {"r", 23},
                     {"g", 24},      {"b", 25},      {"a", 26},      {"srcx", 27},    {"srcy", 28},
                     {"srcw", 29},   {"srch", 30},   {"scalex", 31}, {"scaley", 32},  {"rot", 33},
                     {"parent", 43}, {"order", 51},  {nullptr, 0}};
const Alias kCgt[] = {{"key", 0},     {"time", 18},  {"x", 20},      {"y", 21},      {"r", 23},
                      {"g", 24},      {"b", 25},     {"a", 26},      {"srcx", 27},   {"srcy", 28},
                      {"srcw", 29},   {"srch", 30},  {"scalex", 31}, {"scaley", 32}, {"rot", 33},
                      {"loop", 34},   {"curve", 35}, {"follow", 36}, {"order", 51},  {nullptr, 0}};
const Alias kFade[] = {{"time", 18}, {"r", 23}, {"g", 24}, {"b", 25}, {"a", 26}, {nullptr, 0}};
const Alias kActor[] = {{"actor", 3},   {"asset", 4},   {"mode", 12},  {"target", 13}, {"x", 20},
                        {"y", 21},      {"z", 22},      {"yaw", 33},   {"scale", 34},  {"action", 36},
                        {"bone", 37},   {"flag", 47},   {"folder", 49}, {"second", 50}, {nullptr, 0}};
const Alias kStage[] = {{"key", 0}, {"light", 3}, {"name", 4}, {"switch", 39}, {nullptr, 0}};
const Alias kEvent[] = {{"key", 0}, {"name", 4}, {"x", 20}, {"y", 21}, {"z", 22}, {"value", 35}, {"mode", 36}, {nullptr, 0}};
const Alias kCamera[] = {{"clip", 3},  {"name", 4},  {"mode", 12}, {"x", 20},   {"y", 21},   {"z", 22},   {"yaw", 33},
                         {"start", 38}, {"near", 44}, {"far", 45},  {"fov", 46}, {"loop", 47}, {nullptr, 0}};
const Alias kLight[] = {{"key", 0}, {"param", 3}, {"name", 4}, {nullptr, 0}};
const Alias kEffect[] = {{"actor", 3}, {"name", 4}, {"x", 20}, {"y", 21}, {"z", 22}, {"bone", 37}, {nullptr, 0}};
const Alias kSync[] = {{"frame", 0}, {"value", 38}, {nullptr, 0}};
const Alias kSe[] = {{"key", 0}, {"name", 4}, {"volume", 40}, {"value", 41}, {nullptr, 0}};
const Alias kBgm[] = {{"name", 4}, {"time", 18}, {"mode", 36}, {"volume", 40}, {nullptr, 0}};
const Alias kStream[] = {{"name", 4}, {"volume", 40}, {"kind", 48}, {nullptr, 0}};
const Alias kWindow[] = {{"x", 20}, {"y", 21}, {nullptr, 0}};
const Alias kSlow[] = {{"time", 18}, {"scale", 34}, {nullptr, 0}};

const KindInfo kKinds[] = {
    {"Block", avs::KIND_BLOCK, kNone},     {"Headline", avs::KIND_HEADLINE, kNone},
    {"P", avs::KIND_P, kP},                {"Br", avs::KIND_BR, kNone},
    {"Click", avs::KIND_CLICK, kNone},     {"If", avs::KIND_IF, kNone},
    {"While", avs::KIND_WHILE, kNone},     {"Goto", avs::KIND_GOTO, kJump},
    {"Label", avs::KIND_LABEL, kLabel},    {"Select", avs::KIND_SELECT, kNone},
    {"Option", avs::KIND_OPTION, kJump},   {"Set", avs::KIND_SET, kNone},
    {"Wait", avs::KIND_WAIT, kTime},       {"Asset", avs::KIND_ASSET, kName},
    {"Cg", avs::KIND_CG, kCg},             {"Cgt", avs::KIND_CGT, kCgt},
    {"Fade", avs::KIND_FADE, kFade},       {"Actor", avs::KIND_ACTOR, kActor},
    {"Stage", avs::KIND_STAGE, kStage},    {"Event", avs::KIND_EVENT, kEvent},
    {"Camera", avs::KIND_CAMERA, kCamera}, {"Light", avs::KIND_LIGHT, kLight},
    {"Effect", avs::KIND_EFFECT, kEffect}, {"Sync", avs::KIND_SYNC, kSync},
    {"DrawSync", avs::KIND_DRAWSYNC, kNone}, {"Se", avs::KIND_SE, kSe},
    {"Bgm", avs::KIND_BGM, kBgm},          {"Stream", avs::KIND_STREAM, kStream},
    {"Movie", avs::KIND_MOVIE, kName},     {"Child", avs::KIND_CHILD, kChild},
    {"Window", avs::KIND_WINDOW, kWindow}, {"Slow", avs::KIND_SLOW, kSlow},
};

// The order of entries is free, since FindAlias compares whole tokens and ">" cannot match the
// start of ">=".
const Alias kComparisons[] = {{"==", avs::ATTR_EQUAL},      {"!=", avs::ATTR_NOT_EQUAL}, {">=", avs::ATTR_GREATER_EQUAL},
                              {">", avs::ATTR_GREATER},     {"<=", avs::ATTR_LESS_EQUAL}, {"<", avs::ATTR_LESS},
                              {nullptr, 0}};
const Alias kOperations[] = {{"=", avs::ATTR_ASSIGN},   {"+=", avs::ATTR_ADD},     {"-=", avs::ATTR_SUBTRACT},
                             {"max", avs::ATTR_MAXIMUM}, {"min", avs::ATTR_MINIMUM}, {nullptr, 0}};

const Alias* FindAlias(const Alias* aliases, const std::string& name) {
    for (const Alias* a = aliases; a->m_name; ++a) {
        if (name == a->m_name) return a;
    }
    return nullptr;
}

// The text has lost its quotes, so "a=b" and a=b give the same m_text. Only m_quoted still tells
// the literal text from an attribute.
struct Token {
    std::string m_text;  // escapes resolved
    bool m_quoted;       // the token begins with a quote
};

// Holds the reason alone, as the code that throws it does not know the line number. It does not
// derive from std::exception, so a handler has to name it.
class LineError {
public:
    explicit LineError(std::string reason) : m_reason(std::move(reason)) {}
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Splits at spaces outside quotes. Quotes may open inside a token: name="x y" is one token with
// the text name=x y and m_quoted false, while "" gives an empty token with m_quoted true. Outside
// quotes a backslash is an ordinary character, and so are a tab and # here.
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        Token token{{}, line[i] == '"'};
        bool inQuotes = false;
        for (; i < line.size() && (inQuotes || line[i] != ' '); ++i) {
            char c = line[i];
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '\\' && inQuotes) {
                // A backslash that ends the line leaves inQuotes set, so the line is refused below
                // as unterminated and line[i] is not read past the end.
                if (++i == line.size()) break;
                switch (line[i]) {
                case 'n': token.m_text += '\n'; break;
                case 't': token.m_text += '\t'; break;
                case '"': token.m_text += '"'; break;
                case '\\': token.m_text += '\\'; break;
                default: throw LineError(std::string("unknown escape \\") + line[i]);
                }
            } else {
                token.m_text += c;
            }
        }
        if (inQuotes) throw LineError("unterminated quoted text");
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Keeps attributes apart from operators, which may also contain an equals sign. "=" and "==" fail
// because nothing stands before the sign, "+=" and ">=" because + and > are not name characters.
// Only the part before the first equals sign is checked, so the value may hold more of them.
bool IsAttribute(const Token& token) {
    if (token.m_quoted) return false;
    size_t equals = token.m_text.find('=');
    if (equals == 0 || equals == std::string::npos) return false;
    for (size_t i = 0; i < equals; ++i) {
        char c = token.m_text[i];
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// A leading # returns the name hash of the remaining text as a signed 32-bit value, ahead of the
// range test. Otherwise base 0 lets the prefix choose the base: 0x10 is 16 and 010 is octal 8.
int64_t ParseInteger(const std::string& text, int64_t low, int64_t high) {
    if (!text.empty() && text[0] == '#') return int32_t(vor::CalcNameHash(text.c_str() + 1));
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);
    // Empty text needs its own test, because strtoll stops at its terminator just as it does after
    // a complete number. A nonzero errno marks a value too large even for long long.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        throw LineError("\"" + text + "\" is not an integer in range");
    }
    return value;
}

// The id alone decides how the value is read, whichever kind the node has. The same id therefore
// takes the same sort of value on every node.
void AddValue(ScriptWriter& writer, int node, int32_t id, const std::string& value) {
    switch (avs::EncodingOf(id)) {
    case AttributeEncoding::Text:
        writer.AddText(node, id, value);
        break;
    case AttributeEncoding::Float: {
        char* end = nullptr;
        float f = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != '\0') throw LineError("\"" + value + "\" is not a number");
        writer.AddFloat(node, id, f);
        break;
    }
    case AttributeEncoding::Short:
        // The range spans signed and unsigned spellings, so 65535 and -1 both end up as the 16
        // bits 0xFFFF.
        writer.AddShort(node, id, int16_t(uint16_t(ParseInteger(value, -32768, 65535))));
        break;
    default:
        // As with shorts, both spellings are accepted: -1 and 4294967295 store the same word.
        writer.AddRaw(node, id, uint32_t(ParseInteger(value, INT32_MIN, UINT32_MAX)));
        break;
    }
}

// Expects a token that passed IsAttribute; that guarantees an equals sign and a name of at least
// one character, which name[0] relies on.
void AddAttribute(ScriptWriter& writer, int node, const KindInfo* kind, const Token& token) {
    size_t equals = token.m_text.find('=');
    std::string name = token.m_text.substr(0, equals);
    std::string value = token.m_text.substr(equals + 1);
    int32_t id;
    if (name[0] >= '0' && name[0] <= '9') {
        id = int32_t(ParseInteger(name, INT32_MIN, INT32_MAX));
    } else if (const Alias* alias = kind ? FindAlias(kind->m_aliases, name) : nullptr) {
        id = alias->m_id;
    } else {
        throw LineError("unknown attribute \"" + name + "\"");
    }
    AddValue(writer, node, id, value);
}

// Operator and operand pairs after the first one (conditions and Set).
void AddProgram(ScriptWriter& writer, int node, const std::vector<Token>& tokens, size_t first, const Alias* operators,
                const char* what) {
    // Each round consumes an operator and the token after it. "Set $1 += 1 max 2" arrives here at
    // "+=" and adds ATTR_ADD with "1", then ATTR_MAXIMUM with "2". Pair order is the order of the
    // operations on the line.
    for (size_t i = first; i < tokens.size(); ++i) {
        if (IsAttribute(tokens[i])) {
            // No kind is passed, so between operators an attribute can only be given by its id
            // number.
            AddAttribute(writer, node, nullptr, tokens[i]);
            continue;
        }
        const Alias* op = tokens[i].m_quoted ? nullptr : FindAlias(operators, tokens[i].m_text);
        if (op == nullptr) throw LineError("expected " + std::string(what) + ", found \"" + tokens[i].m_text + "\"");
        // The operand is taken as it stands, even if it is quoted or looks like an attribute or
        // another operator.
        if (++i == tokens.size()) throw LineError(std::string(op->m_name) + " without its operand");
        writer.AddText(node, op->m_id, tokens[i].m_text);
    }
}

// Token 0 is the kind and has already been used, so reading starts at 1. If, While and Set move on
// to 2 when token 1 is their condition or target; when it is an attribute, it is left for
// AddProgram.
void AddNodeLine(ScriptWriter& writer, int node, const KindInfo* kind, const std::vector<Token>& tokens) {
    // Kinds given by number have no table entry; -1 stands in for them here.
    int32_t kindNumber = kind ? kind->m_kind : -1;
    size_t next = 1;
    if (kindNumber == avs::KIND_IF || kindNumber == avs::KIND_WHILE) {
        if (tokens.size() < 2) throw LineError(std::string(kind->m_name) + " without its condition");
        const Token& first = tokens[1];
        // A lone "?" has no name to hash and falls through to become an ordinary left operand.
        if (!first.m_quoted && first.m_text.size() > 1 && first.m_text[0] == '?') {
            writer.AddInt(node, avs::ATTR_PREDICATE, int32_t(vor::CalcNameHash(first.m_text.c_str() + 1)));
            next = 2;
        } else if (!IsAttribute(first)) {
            writer.AddText(node, avs::ATTR_OPERAND, first.m_text);
            next = 2;
        }
        AddProgram(writer, node, tokens, next, kComparisons, "a comparison");
        return;
    }
    if (kindNumber == avs::KIND_SET) {
        if (tokens.size() < 2) throw LineError("Set without its target");
        if (!IsAttribute(tokens[1])) {
            writer.AddText(node, avs::ATTR_OPERAND, tokens[1].m_text);
            next = 2;
        }
        AddProgram(writer, node, tokens, next, kOperations, "an operation");
        return;
    }
    for (size_t i = next; i < tokens.size(); ++i) {
        if (!IsAttribute(tokens[i])) throw LineError("expected name=value, found \"" + tokens[i].m_text + "\"");
        AddAttribute(writer, node, kind, tokens[i]);
    }
}

// Names are tried before numbers. A number returns null even when the table lists that kind, so
// its line can use only numeric attribute ids and gets none of the condition or target syntax.
const KindInfo* FindKind(const Token& token, int32_t* number) {
    for (const KindInfo& k : kKinds) {
        if (token.m_text == k.m_name) {
            *number = k.m_kind;
            return &k;
        }
    }
    if (!token.m_quoted && !token.m_text.empty() && (token.m_text[0] == '-' || (token.m_text[0] >= '0' && token.m_text[0] <= '9'))) {
        *number = int32_t(ParseInteger(token.m_text, INT32_MIN, INT32_MAX));
        return nullptr;
    }
    throw LineError("unknown node kind \"" + token.m_text + "\"");
}

// One line that can still receive children. From the bottom of the stack to the top the indents
// strictly increase, because a new line first pops entries indented as far as itself or further.
struct Open {
    size_t m_indent;
    int m_node;
    bool m_isMarker;
};

}  // namespace

// On failure script is left as it was, since the writer fills it only after its last check. A
// reason that comes from the writer, or from a source without nodes, has no line number.
bool CompileScript(std::string_view source, std::vector<uint8_t>& script, std::string* error) {
    ScriptWriter writer;
    std::vector<Open> open;
    bool hasRoot = false;
    size_t lineNumber = 0;
    try {
        while (!source.empty()) {
            size_t end = source.find('\n');
            std::string_view line = source.substr(0, end);
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
            ++lineNumber;
            // Drops the carriage return of a Windows line ending, which would otherwise stick to
            // the last token.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            size_t indent = line.find_first_not_of(' ');
            // A # starts a comment only as the first character after the indentation; further on
            // it belongs to a value, as in key=#logo. Skipped lines still count in lineNumber and
            // leave the open stack alone.
            if (indent == std::string_view::npos || line[indent] == '#') continue;
            if (line[indent] == '\t') throw LineError("indent with spaces, not tabs");

            std::vector<Token> tokens = Tokenize(line.substr(indent));
            while (!open.empty() && open.back().m_indent >= indent) open.pop_back();
            // Only lines indented deeper than this one are left as ancestors. After indents 0, 2
            // and 4, a line at 2 pops two entries and joins the root; a second line at 0 pops the
            // root as well and is refused here.
            if (open.empty() && hasRoot) throw LineError("a script has one node at the top level");
            if (!open.empty() && open.back().m_isMarker) throw LineError("a text has no children");

            // A quoted token followed by others is not a marker; it goes to FindKind like any
            // first token.
            bool isMarker = tokens.size() == 1 && tokens[0].m_quoted;
            int node;
            if (isMarker) {
                if (open.empty()) throw LineError("the root is a node, not a text");
                node = writer.AddMarker(open.back().m_node, tokens[0].m_text);
            } else {
                int32_t kindNumber = 0;
                const KindInfo* kind = FindKind(tokens[0], &kindNumber);
                node = open.empty() ? writer.AddRoot(kindNumber) : writer.AddNode(open.back().m_node, kindNumber);
                AddNodeLine(writer, node, kind, tokens);
            }
            hasRoot = true;
            open.push_back({indent, node, isMarker});
        }
    } catch (const LineError& e) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + e.Reason();
        return false;
    }
    if (!hasRoot) {
        if (error) *error = "the script has no nodes";
        return false;
    }
    return writer.Write(script, error);
}

// Both streams are binary, so line endings and compiled bytes pass unchanged. The output is opened
// only after a successful compile, so a faulty source does not truncate an earlier result.
bool CompileScriptFile(const std::string& sourcePath, const std::string& scriptPath, std::string* error) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + sourcePath;
        return false;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> script;
    std::string reason;
    if (!CompileScript(source, script, &reason)) {
        if (error) *error = sourcePath + ": " + reason;
        return false;
    }
    std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(script.data()), std::streamsize(script.size()));
    if (!out) {
        if (error) *error = "cannot write " + scriptPath;
        return false;
    }
    return true;
}

}  // namespace avstools
