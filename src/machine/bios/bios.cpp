/*
 * Prepares a machine so that software finds working BIOS services, and reads the resulting state
 * back for the host. Installation fills the data area, points every vector at one do-nothing stub,
 * and only then overrides the vectors that have a service; reversing those steps would disconnect
 * the services. Each service is a host function registered under a trap id, and the handlers keep
 * a reference to the machine, so it must outlive them. The two query functions change nothing and
 * work from guest memory alone.
 */
#include "machine/bios/bios.h"

#include <array>

#include "machine/bios/bios_data_area.h"
#include "machine/bios/keyboard_buffer.h"
#include "machine/bios/rom_entry_code.h"
#include "machine/bios/services.h"
#include "machine/bios/text_screen.h"
#include "machine/video_card.h"

namespace machine {

namespace {

constexpr std::uint8_t boot_video_mode = 0x03;
constexpr std::size_t vector_count = 256;

// The services that sit behind stubs of their own, with the vector that reaches each.
struct StubService {
  std::uint8_t vector = 0;
  TrapId id = TrapId::unhandled;
  bios::BiosFunction body = nullptr;
};

constexpr std::array<StubService, 5> stub_services{{
    {0x11, TrapId::equipment, bios::equipment_service},
    {0x12, TrapId::memory_size, bios::memory_size_service},
    {0x15, TrapId::system, bios::system_service},
    {0x16, TrapId::keyboard, bios::keyboard_service},
    {0x1A, TrapId::time_of_day, bios::time_of_day_service},
}};

void fill_data_area(platform::Memory& memory, VideoCard& card) {
  // Clearing has to come first, since it covers the whole 256-byte area and would wipe the fields
  // written below.
  for (std::uint16_t offset = 0; offset < 0x100; ++offset) memory.write8(bda::segment, offset, 0);
  // The word comes to 0022h: 02h for the coprocessor and 20h for the initial video mode.
  memory.write16(bda::segment, bda::equipment,
                 bda::equipment_bits::math_coprocessor | bda::equipment_bits::video_80x25_colour);
  memory.write16(bda::segment, bda::memory_kib, bda::conventional_memory_kib);
  memory.write8(bda::segment, bda::keyboard_flags_3, bda::keyboard_3::enhanced_keyboard);
  bios::KeyboardBuffer(memory).reset();
  bios::TextScreen(memory, &card).set_mode(boot_video_mode, true);
}

void attach(Machine& machine, TrapId id, bios::BiosFunction body) {
  // The machine is held by reference and its memory is looked up on each call; the function
  // pointer is copied.
  machine.set_trap_handler(id, [&machine, body](Registers& regs) { return body(machine.memory(), regs); });
}

}  // namespace

void install_bios(Machine& machine) {
  fill_data_area(machine.memory(), machine.video());

  // A vector nobody serves returns at once, so a stray INT or IRQ harms nothing.
  const platform::FarAddress unhandled = machine.trap_stub(TrapId::unhandled);
  machine.set_trap_handler(TrapId::unhandled, [](Registers&) { return TrapResult::done; });
  // The counter is wider than a byte because an 8-bit one would wrap from 255 to 0 and never reach
  // 256.
  for (std::size_t n = 0; n < vector_count; ++n) machine.set_vector(static_cast<std::uint8_t>(n), unhandled);

  for (const auto& service : stub_services) {
    attach(machine, service.id, service.body);
    machine.set_vector(service.vector, machine.trap_stub(service.id));
  }
  // The video service also needs the card, which the common service signature has no room for, so
  // attach() cannot register it.
  machine.set_trap_handler(TrapId::video, [&machine](Registers& regs) {
    return bios::video_service(machine.memory(), machine.video(), regs);
  });
  machine.set_vector(0x10, machine.trap_stub(TrapId::video));
  attach(machine, TrapId::timer_irq, bios::timer_irq_service);
  machine.set_vector(pic_vector_base + irq_timer, machine.rom_place(bios::timer_irq_entry));
  attach(machine, TrapId::keyboard_irq, bios::keyboard_irq_service);
  machine.set_vector(pic_vector_base + irq_keyboard, machine.rom_place(bios::keyboard_irq_entry));
}

bool bios_keyboard_buffer_empty(const platform::Memory& memory) {
  // Only the two offsets are compared, so words left in the slots by keys already read do not
  // count.
  return memory.read16(bda::segment, bda::key_buffer_head) ==
         memory.read16(bda::segment, bda::key_buffer_tail);
}

BiosScreen bios_screen(const platform::Memory& memory) {
  const std::uint8_t page = bios::active_page(memory);
  const bios::CellPosition cursor = bios::cursor(memory, page);
  // The start line is the high byte of the shape word: 0D0Eh gives 0Dh, and the hidden bit is
  // tested in that byte.
  const auto cursor_start = static_cast<std::uint8_t>(memory.read16(bda::segment, bda::cursor_shape) >> 8);
  return {
      .text = bios::text_mode(memory),
      .mode = memory.read8(bda::segment, bda::video_mode),
      .start = bios::page_start(memory, page),
      .columns = bios::text_columns(memory),
      .rows = bios::text_rows(memory),
      .cursor_column = cursor.column,
      .cursor_row = cursor.row,
      .cursor_visible = (cursor_start & bios::cursor_hidden_bit) == 0,
  };
}

}  // namespace machine
