; DEMO.COM: a small program to try the tool on. It draws a screen of its own, reads keys through
; the BIOS (int 16h, not DOS, so DOS is idle while it waits and the hotkey can open the tool over
; it), and after every key it makes one DOS call with fixed registers, which a trigger can catch:
;
;     INT 21h   AX=2C00h  BX=1234h  CX=5678h  DX=9ABCh  SI=DEF0h  DI=1357h  BP=2468h
;               DS = ES = its own segment (its PSP, shown on the screen)
;
; AH=2Ch is "get time": harmless, it returns, and the time it brings back is shown, so each call
; is visible. Esc ends the program (exit status 0).
;
; Its code has what a rip should follow: near calls, a direct far call (its segment is filled in
; at start, as a .COM cannot know it before), loops and conditional jumps.
bits 16
cpu 8086
org 0x100

video_segment    equ 0xB800
screen_attribute equ 0x1F             ; white on blue
value_attribute  equ 0x1E             ; yellow on blue: what changes
columns          equ 80
screen_cells     equ 80 * 25
key_escape       equ 0x1B
hidden_cursor    equ 0x2000
normal_cursor    equ 0x0607

trigger_ax equ 0x2C00
trigger_bx equ 0x1234
trigger_cx equ 0x5678
trigger_dx equ 0x9ABC
trigger_si equ 0xDEF0
trigger_di equ 0x1357
trigger_bp equ 0x2468

start:
    cld
    mov [far_call_hex + 3], cs        ; the direct far calls go to this segment
    mov [far_call_count + 3], cs
    mov ah, 0x01
    mov cx, hidden_cursor
    int 0x10
    call draw_screen
    call show_segments

main_loop:
    xor ah, ah
    int 0x16                          ; AH = scan code, AL = ASCII
    cmp al, key_escape
    je finish
    mov [last_key], ax
    inc word [key_count]
    call trigger_call
    call show_status
    jmp short main_loop

finish:
    call restore_screen
    mov ax, 0x4C00
    int 0x21

; The call a trigger can catch: the same registers every time.
trigger_call:
    push bp
    push es
    push cs
    pop es
    mov ax, trigger_ax
    mov bx, trigger_bx
    mov cx, trigger_cx
    mov dx, trigger_dx
    mov si, trigger_si
    mov di, trigger_di
    mov bp, trigger_bp
    int 0x21
    pop es
    pop bp
    mov [time_hour_minute], cx
    mov [time_second], dx
    ret

; Blue page, then each text of the table at its row and column.
draw_screen:
    mov ax, video_segment
    mov es, ax
    xor di, di
    mov ax, screen_attribute << 8 | ' '
    mov cx, screen_cells
    rep stosw
    mov si, text_table
.next_text:
    lodsb                             ; row, or FFh at the table's end
    cmp al, 0xFF
    je .done
    mov dl, al
    lodsb                             ; column
    mov dh, al
    lodsw                             ; the text
    push si
    mov si, ax
    call put_string
    pop si
    jmp short .next_text
.done:
    ret

; DS:SI: a zero-terminated text; DL row, DH column.
put_string:
    call cell_address
.next_char:
    lodsb
    or al, al
    jz .end
    mov ah, screen_attribute
    stosw
    jmp short .next_char
.end:
    ret

; DL row, DH column -> DI at that cell of ES = video memory.
cell_address:
    push ax
    push dx
    mov al, columns
    mul dl
    mov dl, dh
    xor dh, dh
    add ax, dx
    shl ax, 1
    mov di, ax
    pop dx
    pop ax
    ret

show_segments:
    mov dx, 0x1107                    ; DS: row 7, column 17
    call cell_address
    mov ax, ds
far_call_hex:
    call 0x0000:put_hex               ; segment filled in at start
    mov dx, 0x1907                    ; ES: row 7, column 25
    call cell_address
    mov ax, cs                        ; ES at the trigger call is this segment too
    call near_put_hex
    ret

show_status:
    mov ax, video_segment
    mov es, ax
    mov dx, 0x0E09                    ; keys read: row 9, column 14
    call cell_address
    mov ax, [key_count]
far_call_count:
    call 0x0000:put_hex
    mov dx, 0x0E0A                    ; last key: row 10, column 14
    call cell_address
    mov ax, [last_key]
    call near_put_hex
    mov dx, 0x0E0B                    ; DOS time: row 11, column 14
    call cell_address
    mov al, [time_hour_minute + 1]
    call put_two_digits
    call put_colon
    mov al, [time_hour_minute]
    call put_two_digits
    call put_colon
    mov al, [time_second + 1]
    call put_two_digits
    ret

; The far routine reached through a near wrapper as well: PUSH CS makes a near call look far.
near_put_hex:
    push cs
    call put_hex
    ret

put_colon:
    mov ax, value_attribute << 8 | ':'
    stosw
    ret

; AL (0-99) as two decimal digits at ES:DI.
put_two_digits:
    cmp al, 99
    jbe .in_range
    mov al, 99
.in_range:
    aam                               ; AH = tens, AL = ones
    xchg al, ah
    add ax, '00'
    push ax
    mov ah, value_attribute
    stosw
    pop ax
    mov al, ah
    mov ah, value_attribute
    stosw
    ret

; Far: AX as four hex digits at ES:DI, DI moved past them.
put_hex:
    push bx
    push cx
    push dx
    mov dx, ax
    mov bx, 4
.digit:
    mov cl, 4
    rol dx, cl
    mov al, dl
    and al, 0x0F
    cmp al, 10
    jb .decimal
    add al, 'A' - '0' - 10
.decimal:
    add al, '0'
    mov ah, value_attribute
    stosw
    dec bx
    jnz .digit
    pop dx
    pop cx
    pop bx
    retf

; The screen back as DOS had it: blank, grey on black, the cursor at the top and visible.
restore_screen:
    mov ax, video_segment
    mov es, ax
    xor di, di
    mov ax, 0x0700 | ' '
    mov cx, screen_cells
    rep stosw
    mov ah, 0x01
    mov cx, normal_cursor
    int 0x10
    mov ah, 0x02
    xor bh, bh
    xor dx, dx
    int 0x10
    ret

key_count:        dw 0
last_key:         dw 0
time_hour_minute: dw 0
time_second:      dw 0

text_table:
    db 1, 2
    dw title_text
    db 3, 2
    dw read_text
    db 4, 2
    dw call_text
    db 6, 4
    dw registers_text
    db 7, 14
    dw segments_text
    db 9, 2
    dw keys_label
    db 10, 2
    dw last_label
    db 11, 2
    dw time_label
    db 13, 2
    dw hotkey_text
    db 23, 2
    dw escape_text
    db 0xFF

title_text:     db "DEMO: a program for the memory tool to look at", 0
read_text:      db "Each key is read through the BIOS (int 16h), then passed to DOS with", 0
call_text:      db "this call, whose registers never change, so a trigger can catch it:", 0
registers_text: db "INT 21h  AX=2C00 BX=1234 CX=5678 DX=9ABC SI=DEF0 DI=1357 BP=2468", 0
segments_text:  db "DS=0000 ES=0000  (this program's own segment)", 0
keys_label:     db "Keys read:  0000", 0
last_label:     db "Last key:   0000  (scan code, ASCII)", 0
time_label:     db "DOS time:   --:--:--", 0
hotkey_text:    db "Ctrl + right Shift opens the tool over this screen.", 0
escape_text:    db "Esc ends the demo.", 0
