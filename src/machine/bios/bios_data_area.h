#pragma once
// The BIOS data area at 0040:0000: the fixed cells through which the BIOS and the programs above
// it share the machine's state. Offsets are relative to segment 0040h; programs read them there
// directly (the keyboard flags at 0040:0017 above all), so the layout is the PC's, not ours.
#include <cstdint>

namespace machine::bda {

inline constexpr std::uint16_t segment = 0x0040;

// --- equipment and memory --------------------------------------------------------------------
inline constexpr std::uint16_t equipment = 0x10;         // word, what int 11h returns
inline constexpr std::uint16_t memory_kib = 0x13;        // word, conventional memory in KiB (int 12h)

// --- keyboard --------------------------------------------------------------------------------
inline constexpr std::uint16_t shift_flags = 0x17;       // byte, modifier and lock state (bits below)
inline constexpr std::uint16_t shift_flags_2 = 0x18;     // byte, left keys and keys held (bits below)
inline constexpr std::uint16_t alt_keypad = 0x19;        // byte, Alt + keypad digits being entered
inline constexpr std::uint16_t key_buffer_head = 0x1A;   // word, offset of the next key to read
inline constexpr std::uint16_t key_buffer_tail = 0x1C;   // word, offset of the next free slot
inline constexpr std::uint16_t key_buffer = 0x1E;        // 16 words of keys, 1Eh..3Dh
inline constexpr std::uint16_t key_buffer_end = 0x3E;    // one past the default buffer
inline constexpr std::uint16_t key_buffer_start_ptr = 0x80;  // word, where the buffer starts
inline constexpr std::uint16_t key_buffer_end_ptr = 0x82;    // word, one past where it ends
inline constexpr std::uint16_t keyboard_flags_3 = 0x96;  // byte, prefixes and right keys (bits below)
inline constexpr std::uint16_t keyboard_leds = 0x97;     // byte, LED state

// --- video -----------------------------------------------------------------------------------
inline constexpr std::uint16_t video_mode = 0x49;        // byte, current mode number
inline constexpr std::uint16_t video_columns = 0x4A;     // word, characters per row
inline constexpr std::uint16_t video_page_bytes = 0x4C;  // word, size of one display page
inline constexpr std::uint16_t video_page_offset = 0x4E; // word, start of the active page
inline constexpr std::uint16_t cursor_positions = 0x50;  // 8 words, one a page: low column, high row
inline constexpr std::uint8_t video_pages = 8;
inline constexpr std::uint16_t cursor_shape = 0x60;      // word: low end scan line, high start line
inline constexpr std::uint16_t active_page = 0x62;       // byte
inline constexpr std::uint16_t crt_port = 0x63;          // word, CRT controller index port
inline constexpr std::uint16_t video_rows_minus_1 = 0x84;  // byte, text rows less one
inline constexpr std::uint16_t char_height = 0x85;       // word, scan lines per character

// --- timer -----------------------------------------------------------------------------------
inline constexpr std::uint16_t tick_count = 0x6C;        // dword, timer ticks since midnight
inline constexpr std::uint16_t midnight_flag = 0x70;     // byte, non-zero once the count rolled over
inline constexpr std::uint32_t ticks_per_day = 0x1800B0; // 18.2065 Hz * 86400 s, as a PC counts them

// Bits of 0040:0017.
namespace shift {
inline constexpr std::uint8_t right_shift = 1u << 0;
inline constexpr std::uint8_t left_shift = 1u << 1;
inline constexpr std::uint8_t ctrl = 1u << 2;            // either Ctrl key down
inline constexpr std::uint8_t alt = 1u << 3;             // either Alt key down
inline constexpr std::uint8_t scroll_lock = 1u << 4;     // lock states: toggled by each press
inline constexpr std::uint8_t num_lock = 1u << 5;
inline constexpr std::uint8_t caps_lock = 1u << 6;
inline constexpr std::uint8_t insert = 1u << 7;
}  // namespace shift

// Bits of 0040:0018.
namespace shift_2 {
inline constexpr std::uint8_t left_ctrl = 1u << 0;
inline constexpr std::uint8_t left_alt = 1u << 1;
inline constexpr std::uint8_t sys_req_held = 1u << 2;
inline constexpr std::uint8_t scroll_lock_held = 1u << 4;  // held bits keep auto-repeat from toggling
inline constexpr std::uint8_t num_lock_held = 1u << 5;
inline constexpr std::uint8_t caps_lock_held = 1u << 6;
inline constexpr std::uint8_t insert_held = 1u << 7;
}  // namespace shift_2

// Bits of 0040:0096.
namespace keyboard_3 {
inline constexpr std::uint8_t e1_prefix = 1u << 0;       // inside the Pause key's E1 sequence
inline constexpr std::uint8_t e0_prefix = 1u << 1;       // the last code was E0: an extended key follows
inline constexpr std::uint8_t right_ctrl = 1u << 2;
inline constexpr std::uint8_t right_alt = 1u << 3;
inline constexpr std::uint8_t enhanced_keyboard = 1u << 4;  // a 101/102-key keyboard is attached
}  // namespace keyboard_3

// Equipment word bits that this machine reports.
namespace equipment_bits {
inline constexpr std::uint16_t math_coprocessor = 1u << 1;
inline constexpr std::uint16_t video_80x25_colour = 2u << 4;  // bits 4-5: initial video mode
}  // namespace equipment_bits

inline constexpr std::uint16_t conventional_memory_kib = 640;

}  // namespace machine::bda
