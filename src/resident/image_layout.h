#pragma once
// What MEMSNAT's x86 handlers and the host part of the tool both rely on: where its image keeps
// the records they share, as offsets in the program's own segment (its PSP's, as for every .COM
// program), the handlers' frame and the values passed at the traps. The nasm source names the
// same values in guest/memsnat_layout.inc; a test holds the two together.
#include <cstdint>
#include <string_view>

namespace resident::image {

inline constexpr std::uint16_t signature = 0x0104;
inline constexpr std::string_view signature_text{"MEMSNAT\0", 8};
inline constexpr std::uint16_t hotkey_entry = 0x010C;   // word: offset of hotkey_handler
inline constexpr std::uint16_t trigger_entry = 0x010E;  // word: offset of trigger_handler
inline constexpr std::uint16_t idle_entry = 0x0110;     // word: offset of idle_handler
inline constexpr std::uint16_t timer_entry = 0x0112;    // word: offset of timer_handler
inline constexpr std::uint16_t trigger_table = 0x0120;
inline constexpr std::uint16_t resident_state = 0x0140;
inline constexpr std::uint16_t release_on_return = 0x0150;      // word
inline constexpr std::uint16_t psp_segment = 0x0152;            // word
inline constexpr std::uint16_t previous_idle_vector = 0x0154;   // far address, int 28h
inline constexpr std::uint16_t previous_timer_vector = 0x0158;  // far address, int 08h
inline constexpr std::uint16_t popup_pending = 0x015C;  // word: ticks a remembered hotkey waits
inline constexpr std::uint16_t saved_vectors = 0x0160;  // 4 far addresses
inline constexpr std::uint16_t code = 0x0170;
// Beyond the file. What every trigger call writes lies more than a 4 KiB page past the last
// byte of code (which ends before the transfer area), and a page before the end of the block, so
// that the code of the program loaded next is not on its page either: the CPU engine
// retranslates code whose page is written, and the handler must not pay that on every call.
inline constexpr std::uint16_t transfer_area = 0x0500;
inline constexpr std::uint16_t transfer_area_bytes = 4096;
inline constexpr std::uint16_t captured_registers = 0x1500;
inline constexpr std::uint16_t chaining_slot = 0x1520;  // far address
inline constexpr std::uint16_t start_up_stack_bytes = 4096;
inline constexpr std::uint16_t stack_top = 0x2530;

// Inside TriggerTable: nine conditions of an enabled byte and a value word, packed as the
// handler walks them, then the two words.
inline constexpr std::uint16_t condition_bytes = 3;
inline constexpr std::uint16_t interrupt_number = trigger_table + 9 * condition_bytes;
inline constexpr std::uint16_t trigger_given = interrupt_number + 2;

// Inside ResidentState.
inline constexpr std::uint16_t indos_flag = resident_state + 0;
inline constexpr std::uint16_t previous_keyboard_vector = resident_state + 4;
inline constexpr std::uint16_t previous_trigger_vector = resident_state + 8;
inline constexpr std::uint16_t trigger_hooked = resident_state + 12;
inline constexpr std::uint16_t popup_open = resident_state + 14;

// The handlers' frame, from the stack pointer at the pop-up trap: the nine registers the handler
// pushed, BP last, on top of the IP, CS and FLAGS of the interrupt.
namespace frame {
inline constexpr std::uint16_t bp = 0;
inline constexpr std::uint16_t di = 2;
inline constexpr std::uint16_t si = 4;
inline constexpr std::uint16_t ds = 6;
inline constexpr std::uint16_t es = 8;
inline constexpr std::uint16_t dx = 10;
inline constexpr std::uint16_t cx = 12;
inline constexpr std::uint16_t bx = 14;
inline constexpr std::uint16_t ax = 16;
inline constexpr std::uint16_t ip = 18;
inline constexpr std::uint16_t cs = 20;
inline constexpr std::uint16_t flags = 22;
inline constexpr std::uint16_t bytes = 24;
}  // namespace frame

// AH that the start-up code reads after the installer form: terminate and stay resident.
inline constexpr std::uint8_t stay_resident_flag = 1;
// AX that a handler reads after the pop-up trap: it opened (or was no copy's), or another copy's
// pop-up is open and this one must wait its turn.
inline constexpr std::uint16_t popup_done = 0;
inline constexpr std::uint16_t popup_refused = 1;
// AL at the pop-up trap: how the handler was entered.
enum class PopupEntry : std::uint8_t {
  interrupt = 0,  // the hotkey, the trigger or the timer: the frame's IP, CS and FLAGS
  dos_idle = 1,   // int 28h: when DOS made it, the program is the caller of the waiting DOS call
};

static_assert(trigger_given + 2 <= resident_state);
static_assert(popup_open + 2 <= release_on_return);
static_assert(popup_pending + 2 <= saved_vectors);
static_assert(transfer_area + transfer_area_bytes <= captured_registers);
static_assert(captured_registers + 9 * 2 <= chaining_slot);
static_assert(chaining_slot + 4 + start_up_stack_bytes <= stack_top);

}  // namespace resident::image
