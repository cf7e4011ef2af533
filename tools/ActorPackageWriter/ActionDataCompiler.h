#pragma once
// Compiles action data ("ACT_BIN") from a text form of our own.
//
// One statement per line; '#' starts a comment at the start of a line or
// after a blank. Words are separated by blanks; "..." quotes a word with
// blanks in it.
//
//   chunk <name>            a new chunk (any name; the reader knows 17)
//   record <name> [<key>]   a new record of the chunk's table
//   row <type> <cell>...    a row of the record; type is a number or a line
//                           name (anime, attack, next, cancel, ...; see
//                           kLineNames in the source)
//   term <id> <cell>...     a condition row (type 13): cell 0 is the
//                           condition id (number or name, e.g. PassFrame)
//   end <id> <cell>...      an end-condition row (type 14), e.g. EndRelKey
//   cmd <id> <cell>...      a bullet command row (type 43) of 32 cells: cell 0
//                           is the command id (number or name: straight,
//                           homing, fall, ...; see kCommandNames)
//   group                   Combo chunks: a new group,
//   branch                  a new branch of it,
//   step <label> <link> <action>   a step of the branch
//   int <n> / float <x>     raw chunks (EnParam ...): append a 32-bit value
//   at <offset>             raw chunks: pad with zeros up to this byte
//
// A cell is written as
//   42        value 42, text "42"
//   1.5       value the float's bits, text "1.5"
//   name      value 0, text "name"  ("-" is the empty cell)
//   #5EF2D4C8 value 0, a text whose name hash is that number (for input
//             commands and labels known only by their hashes)
//   v|text    the value v (integer, or float when it has '.' or 'e') and
//             the text separately; either side may be any of the above
//   k=cell    the cell at column k (0 to 31) instead of the next one; the
//             columns skipped on the way are "-" cells, and later plain
//             cells go on after k
#include <cstdint>
#include <string>
#include <vector>

#include "ActBinWriter.h"

struct ActionDataSource {
    std::vector<ActBinChunk> m_chunks;
    std::string m_error;  // "line N: what", empty when compiled
};

// Parses the text; on an error the chunks are incomplete and m_error says why.
ActionDataSource ParseActionData(const std::string& text);
// Parses and writes the blob; false with the error in *error.
bool CompileActionData(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// A printable text of at most 12 characters whose name hash is the value.
std::string ActionNameForHash(uint32_t hash);

// The sample actors' action data, compiled from the sources kept beside
// this file: "heroine", "enemy" and "prop". Empty when the source is missing.
std::vector<uint8_t> CompileSampleActionData(const char* sample);
std::string SampleActionDataSource(const char* sample);
