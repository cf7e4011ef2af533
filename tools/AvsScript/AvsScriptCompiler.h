#pragma once
// Compiles the readable text form of an event script into the compiled
// format. One line per node; the indentation (spaces) nests a node under the
// line above it; the first line is the root, the only node at the top level.
//
//   # a comment
//   Block
//     Bgm name=title volume=0.8
//     Cg key=#logo name=title_logo y=-120 a=0
//       Cg key=#logo_shine name=shine parent=#logo
//     P speaker=#hinata voice=v_hinata_001
//       "First line,"
//       Br
//       "second line."
//       Click
//     Set $1 = 0
//     While $1 < 3
//       Set $1 += 1 max 2
//       Wait time=1
//     If ?ok
//       Goto label=7
//     If $menu == 2 != $0
//       Child script=menu/sub
//     Select
//       Option label=7
//         "Yes"
//     Label label=7
//
// A node line is a kind name (Block, Headline, P, Br, Click, If, While,
// Goto, Label, Select, Option, Set, Wait, Asset, Cg, Cgt, Fade, Actor,
// Stage, Event, Camera, Light, Effect, Sync, DrawSync, Se, Bgm, Stream,
// Movie, Child, Window, Slow, or a number for any other kind) followed by
// attributes name=value, written in pair order. Names are those of the kind
// (see the table in the source) or an attribute id number. Values follow the
// id's encoding: integers (decimal, 0x hex, or #text for the name hash of
// text), floats, 16-bit integers, texts (bare words, or quoted with the
// escapes backslash-quote, backslash-backslash, backslash-n and backslash-t).
// A line that is only a quoted text is a marker node.
//
// If and While take a condition: ?name (the predicate constant of that
// name) or a left operand followed by comparisons (== != >= > <= <) with
// their right operands. Set takes its target and operations (= += -= max
// min) with their operands. Operands are texts: "$" and a digit for a
// register, "$name" for a variable, else a number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace avstools {

// False with "line N: reason" in error on a fault in the source.
bool CompileScript(std::string_view source, std::vector<uint8_t>& script, std::string* error);

// Reads a source file and writes the compiled script to a file.
bool CompileScriptFile(const std::string& sourcePath, const std::string& scriptPath, std::string* error);

}  // namespace avstools
