#pragma once
// The compiled event-script format: one byte buffer holding a tree of nodes
// and their texts, walked in place by byte offsets. Shared by the engine and
// the writer under tools/.
//
// Command node: link word, children word (first child in bits 0-23, pair
// count as a signed byte in bits 24-31), kind, then count pairs (id, value).
// Marker node: link word with the marker bit, text offset.
// Link word: last-child bit set -> bits 0-23 are the parent's offset; clear
// -> bits 0-23 are the next sibling's offset, 0 when the script ends there.
// Words are 32-bit little-endian; offsets are 24 bits.
#include <cstdint>
#include <initializer_list>

namespace avs {

inline constexpr uint32_t LINK_LAST_CHILD = 0x80000000u;
inline constexpr uint32_t LINK_MARKER = 0x40000000u;
inline constexpr uint32_t LINK_RESERVED = 0x3F000000u;  // always zero
inline constexpr uint32_t OFFSET_MASK = 0x00FFFFFFu;
inline constexpr uint32_t MAX_SCRIPT_SIZE = 0x01000000u;  // 24-bit offsets

inline constexpr uint32_t COMMAND_HEADER_SIZE = 12;
inline constexpr uint32_t MARKER_NODE_SIZE = 8;
inline constexpr uint32_t PAIR_SIZE = 8;
inline constexpr uint32_t MAX_PAIR_COUNT = 127;

enum NodeKind : int32_t {
    KIND_BLOCK = 0,
    KIND_HEADLINE = 1,
    KIND_P = 2,
    KIND_BR = 3,
    KIND_CLICK = 4,
    KIND_IF = 5,
    KIND_WHILE = 6,
    KIND_GOTO = 7,
    KIND_LABEL = 8,
    KIND_SELECT = 9,
    KIND_OPTION = 10,
    KIND_SET = 11,
    KIND_WAIT = 12,
    KIND_ASSET = 13,
    KIND_CG = 14,
    KIND_CGT = 15,
    KIND_FADE = 16,
    KIND_ACTOR = 17,
    KIND_STAGE = 18,
    KIND_EVENT = 19,
    KIND_CAMERA = 20,
    KIND_LIGHT = 21,
    KIND_EFFECT = 22,
    KIND_SYNC = 23,
    KIND_DRAWSYNC = 24,
    KIND_SE = 25,
    KIND_BGM = 26,
    KIND_STREAM = 27,
    KIND_MOVIE = 28,
    KIND_CHILD = 29,
    KIND_WINDOW = 30,
    KIND_SLOW = 31,
    KIND_COUNT = 32,
};

// Attribute ids. Their meaning depends on the kind; the encoding does not.
enum AttributeId : int32_t {
    ATTR_KEY = 0,        // integer: speaker, part, label number, field slot, event, Se key, Sync frame
    ATTR_VOICE = 1,      // text
    ATTR_SUBNAME = 3,    // text: actor, light, clip, keyword
    ATTR_NAME = 4,       // text: script, package, picture, stage, effect, cue, movie
    ATTR_OPERAND = 5,    // text: left operand of a condition, target of Set
    ATTR_EQUAL = 6,      // text comparisons 6-11
    ATTR_NOT_EQUAL = 7,
    ATTR_GREATER_EQUAL = 8,
    ATTR_GREATER = 9,
    ATTR_LESS_EQUAL = 10,
    ATTR_LESS = 11,
    ATTR_ASSIGN = 12,    // text Set operations 12-16; Actor: 12 mode, 13 connect target
    ATTR_ADD = 13,
    ATTR_SUBTRACT = 14,
    ATTR_MAXIMUM = 15,
    ATTR_MINIMUM = 16,
    ATTR_LABEL = 17,     // integer
    ATTR_TIME = 18,      // float ms
    ATTR_X = 20,         // floats 20-22
    ATTR_Y = 21,
    ATTR_Z = 22,
    ATTR_RED = 23,       // floats 23-26
    ATTR_GREEN = 24,
    ATTR_BLUE = 25,
    ATTR_ALPHA = 26,
    ATTR_SOURCE_X = 27,  // 16-bit integers 27-30
    ATTR_SOURCE_Y = 28,
    ATTR_SOURCE_WIDTH = 29,
    ATTR_SOURCE_HEIGHT = 30,
    ATTR_SCALE_X = 31,   // floats 31-34
    ATTR_SCALE_Y = 32,
    ATTR_ROTATION = 33,
    ATTR_SCALE = 34,
    ATTR_VALUE = 35,     // integer: Cgt curve, Event value
    ATTR_MODE = 36,      // text: Cgt actor, Actor operation, Bgm mode, Event mode
    ATTR_BONE = 37,      // text
    ATTR_FRAME = 38,     // integer
    ATTR_SWITCH = 39,    // integer
    ATTR_VOLUME = 40,    // float
    ATTR_EXTRA = 41,     // float
    ATTR_PREDICATE = 42, // integer: name hash of a predicate constant
    ATTR_PARENT = 43,    // integer
    ATTR_NEAR = 44,      // floats 44-46
    ATTR_FAR = 45,
    ATTR_FOV = 46,
    ATTR_FLAG = 47,      // integer
    ATTR_KIND = 48,      // integer
    ATTR_FOLDER = 49,    // text
    ATTR_SECOND = 50,    // text
    ATTR_ORDER = 51,     // integer
};

enum class AttributeEncoding : uint8_t { None, Integer, Float, Short, Text };

// How the value of an id is stored. None: no command reads the id.
constexpr AttributeEncoding EncodingOf(int32_t id) {
    switch (id) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 12: case 13: case 14: case 15: case 16: case 36: case 37: case 49: case 50:
        return AttributeEncoding::Text;
    case 0: case 17: case 35: case 38: case 39: case 42: case 43: case 47: case 48: case 51:
        return AttributeEncoding::Integer;
    case 18: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 31: case 32:
    case 33: case 34: case 40: case 41: case 44: case 45: case 46:
        return AttributeEncoding::Float;
    case 27: case 28: case 29: case 30:
        return AttributeEncoding::Short;
    default:
        return AttributeEncoding::None;
    }
}

// The set of ids, as a mask of bit (1 << id).
constexpr uint64_t Ids(std::initializer_list<int32_t> ids) {
    uint64_t mask = 0;
    for (int32_t id : ids) mask |= uint64_t(1) << id;
    return mask;
}

// The command table: the attribute ids each kind reads. A command reports
// every other id as unrecognised; If, While and Set read their pairs in
// order as their program.
constexpr uint64_t AttributesOf(int32_t kind) {
    switch (kind) {
    case KIND_P: return Ids({ATTR_KEY, ATTR_VOICE, ATTR_TIME});
    case KIND_IF:
    case KIND_WHILE:
        return Ids({ATTR_OPERAND, ATTR_EQUAL, ATTR_NOT_EQUAL, ATTR_GREATER_EQUAL, ATTR_GREATER, ATTR_LESS_EQUAL,
                    ATTR_LESS, ATTR_PREDICATE});
    case KIND_GOTO:
    case KIND_OPTION:
        return Ids({ATTR_NAME, ATTR_LABEL});
    case KIND_LABEL: return Ids({ATTR_KEY});
    case KIND_SET:
        return Ids({ATTR_OPERAND, ATTR_ASSIGN, ATTR_ADD, ATTR_SUBTRACT, ATTR_MAXIMUM, ATTR_MINIMUM});
    case KIND_WAIT: return Ids({ATTR_TIME});
    case KIND_ASSET: return Ids({ATTR_NAME});
    case KIND_CG:
        return Ids({ATTR_KEY, ATTR_NAME, ATTR_X, ATTR_Y, ATTR_RED, ATTR_GREEN, ATTR_BLUE, ATTR_ALPHA, ATTR_SOURCE_X,
                    ATTR_SOURCE_Y, ATTR_SOURCE_WIDTH, ATTR_SOURCE_HEIGHT, ATTR_SCALE_X, ATTR_SCALE_Y, ATTR_ROTATION,
                    ATTR_PARENT, ATTR_ORDER});
    case KIND_CGT:
        return Ids({ATTR_KEY, ATTR_TIME, ATTR_X, ATTR_Y, ATTR_RED, ATTR_GREEN, ATTR_BLUE, ATTR_ALPHA, ATTR_SOURCE_X,
                    ATTR_SOURCE_Y, ATTR_SOURCE_WIDTH, ATTR_SOURCE_HEIGHT, ATTR_SCALE_X, ATTR_SCALE_Y, ATTR_ROTATION,
                    ATTR_SCALE, ATTR_VALUE, ATTR_MODE, ATTR_ORDER});
    case KIND_FADE: return Ids({ATTR_TIME, ATTR_RED, ATTR_GREEN, ATTR_BLUE, ATTR_ALPHA});
    case KIND_ACTOR:
        return Ids({ATTR_SUBNAME, ATTR_NAME, ATTR_ASSIGN, ATTR_ADD, ATTR_X, ATTR_Y, ATTR_Z, ATTR_ROTATION, ATTR_SCALE,
                    ATTR_MODE, ATTR_BONE, ATTR_FLAG, ATTR_FOLDER, ATTR_SECOND});
    case KIND_STAGE: return Ids({ATTR_KEY, ATTR_SUBNAME, ATTR_NAME, ATTR_SWITCH});
    case KIND_EVENT: return Ids({ATTR_KEY, ATTR_NAME, ATTR_X, ATTR_Y, ATTR_Z, ATTR_VALUE, ATTR_MODE});
    case KIND_CAMERA:
        return Ids({ATTR_SUBNAME, ATTR_NAME, ATTR_ASSIGN, ATTR_X, ATTR_Y, ATTR_Z, ATTR_ROTATION, ATTR_FRAME, ATTR_NEAR,
                    ATTR_FAR, ATTR_FOV, ATTR_FLAG});
    case KIND_LIGHT: return Ids({ATTR_KEY, ATTR_SUBNAME, ATTR_NAME});
    case KIND_EFFECT: return Ids({ATTR_SUBNAME, ATTR_NAME, ATTR_X, ATTR_Y, ATTR_Z, ATTR_BONE});
    case KIND_SYNC: return Ids({ATTR_KEY, ATTR_FRAME});
    case KIND_SE: return Ids({ATTR_KEY, ATTR_NAME, ATTR_VOLUME, ATTR_EXTRA});
    case KIND_BGM: return Ids({ATTR_NAME, ATTR_TIME, ATTR_MODE, ATTR_VOLUME});
    case KIND_STREAM: return Ids({ATTR_NAME, ATTR_VOLUME, ATTR_KIND});
    case KIND_MOVIE:
    case KIND_CHILD:
        return Ids({ATTR_NAME});
    case KIND_WINDOW: return Ids({ATTR_X, ATTR_Y});
    case KIND_SLOW: return Ids({ATTR_TIME, ATTR_SCALE});
    default: return 0;  // Block, Headline, Br, Click, Select, DrawSync
    }
}

// If, While and Set always carry at least one pair: the first is read
// without looking at the count.
constexpr bool NeedsFirstPair(int32_t kind) {
    return kind == KIND_IF || kind == KIND_WHILE || kind == KIND_SET;
}

}  // namespace avs
