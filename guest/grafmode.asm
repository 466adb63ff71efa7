; GRAFMODE.COM: a picture in graphics mode 13h (a ramp of its own colours set through the DAC,
; the 16 standard colours as bars, a line of BIOS text), then a key through the BIOS (DOS idle
; meanwhile, so the tool can pop up over it). Space goes on to mode 12h (16 colour bars written
; through the graphics controller's write mode 2, a white frame by set/reset, BIOS text) and waits
; for another key; any other key ends the program, leaving the mode as it is.
bits 16
cpu 8086
org 0x100

graphics_segment equ 0xA000
ramp_first       equ 32               ; the DAC entries the ramp takes
ramp_colours     equ 64
dac_write_index  equ 0x3C8
dac_data         equ 0x3C9
graphics_index   equ 0x3CE
gc_set_reset     equ 0
gc_enable_sr     equ 1
gc_mode          equ 5
gc_bit_mask      equ 8
key_space        equ ' '

start:
    mov ax, 0x0013
    int 0x10
    call set_ramp
    call draw_256
    mov si, title_256
    call print_title
    xor ah, ah
    int 0x16
    cmp al, key_space
    jne finish
    mov ax, 0x0012
    int 0x10
    call draw_bars_16
    call draw_frame_16
    mov si, title_16
    call print_title
    xor ah, ah
    int 0x16
finish:
    mov ax, 0x4C00
    int 0x21

; DAC entries 32-95: from blue to red, with green rising in the middle.
set_ramp:
    mov dx, dac_write_index
    mov al, ramp_first
    out dx, al
    inc dx
    xor bx, bx
.entry:
    mov al, bl                        ; red rises
    out dx, al
    mov al, bl
    shr al, 1                         ; green at half
    out dx, al
    mov al, ramp_colours - 1
    sub al, bl                        ; blue falls
    out dx, al
    inc bx
    cmp bx, ramp_colours
    jb .entry
    ret

; Left half: the ramp down the lines; right half: the 16 colours, 10 pixels each.
draw_256:
    mov ax, graphics_segment
    mov es, ax
    xor di, di
    xor dx, dx                        ; line
.line:
    mov al, dl
    shr al, 1
    shr al, 1                         ; 0..49
    add al, ramp_first
    mov cx, 160
    rep stosb
    xor bl, bl                        ; colour of the bar
.bar:
    mov al, bl
    mov cx, 10
    rep stosb
    inc bl
    cmp bl, 16
    jb .bar
    inc dx
    cmp dx, 200
    jb .line
    ret

; Mode 12h: byte column x gets colour x/5 on every line, through write mode 2.
draw_bars_16:
    mov dx, graphics_index
    mov ax, (2 << 8) | gc_mode
    out dx, ax
    mov ax, graphics_segment
    mov es, ax
    xor di, di
    mov cx, 480
.line:
    xor bl, bl                        ; byte column
.byte:
    mov al, bl
    xor ah, ah
    push cx
    mov cl, 5
    div cl
    pop cx
    mov ah, [es:di]                   ; load the latches
    stosb
    inc bl
    cmp bl, 80
    jb .byte
    loop .line
    mov ax, (0 << 8) | gc_mode
    out dx, ax
    ret

; A white frame two pixels in from the edges: set/reset gives the colour, the bit mask the pixels.
draw_frame_16:
    mov dx, graphics_index
    mov ax, (0x0F << 8) | gc_set_reset
    out dx, ax
    mov ax, (0x0F << 8) | gc_enable_sr
    out dx, ax
    mov di, 2 * 80                    ; top line: whole bytes
    call full_line
    mov di, 477 * 80                  ; bottom line
    call full_line
    mov ax, (0x20 << 8) | gc_bit_mask ; left edge: pixel 2 of byte 0
    out dx, ax
    mov di, 2 * 80
    call edge
    mov ax, (0x04 << 8) | gc_bit_mask ; right edge: pixel 637, bit 2 of byte 79
    out dx, ax
    mov di, 2 * 80 + 79
    call edge
    mov ax, (0xFF << 8) | gc_bit_mask
    out dx, ax
    mov ax, (0x00 << 8) | gc_enable_sr
    out dx, ax
    ret
full_line:
    mov cx, 80
.byte:
    mov al, [es:di]
    stosb
    loop .byte
    ret
edge:
    mov cx, 476
.line:
    mov al, [es:di]
    mov [es:di], al
    add di, 80
    loop .line
    ret

; A zero-terminated line of text at row 1, column 1, in bright white, through the BIOS.
print_title:
    mov ah, 0x02
    xor bh, bh
    mov dx, 0x0101
    int 0x10
.char:
    lodsb
    or al, al
    jz .done
    mov ah, 0x0E
    mov bx, 0x000F
    int 0x10
    jmp .char
.done:
    ret

title_256 db "GRAFMODE 13h: Space for 12h", 0
title_16  db "GRAFMODE 12h: 16 colours, write mode 2", 0
