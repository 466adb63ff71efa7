; KBDTEST.COM: a small program that exercises the keyboard, the timer and the screen as DOS
; programs use them. It writes only through int 10h, reads keys through int 16h and echoes each
; with its ASCII and scan codes, hooks int 09h and chains to the handler it found (as resident
; programs do) to watch the shift flags at 0040:0017 change, and shows the tick count at
; 0040:006C. Esc puts int 09h back and ends.

        bits 16
        org 100h

BDA             equ 40h
SHIFT_FLAGS     equ 17h         ; in the BIOS data area
TICK_COUNT      equ 6Ch
KEYBOARD_VECTOR equ 09h * 4

ATTR_TEXT       equ 07h
ATTR_STATUS     equ 0Bh
STATUS_ROW      equ 2
FIRST_ECHO_ROW  equ 4
LAST_ROW        equ 24
LAST_COLUMN     equ 79
ESC_ASCII       equ 1Bh

start:
        mov ax, 0003h           ; text mode 3 clears the screen and homes the cursor
        int 10h
        mov si, title
        call teletype_string

        cli                     ; no key may arrive while the vector is half written
        xor ax, ax
        mov es, ax
        mov ax, [es:KEYBOARD_VECTOR]
        mov [old_keyboard], ax
        mov ax, [es:KEYBOARD_VECTOR + 2]
        mov [old_keyboard + 2], ax
        mov word [es:KEYBOARD_VECTOR], keyboard_hook
        mov [es:KEYBOARD_VECTOR + 2], cs
        push cs
        pop es
        sti

main_loop:
        call show_status
        mov ah, 01h             ; a key waiting?
        int 16h
        jz .idle
        mov ah, 00h
        int 16h
        cmp al, ESC_ASCII
        je quit
        call echo_key
        jmp main_loop
.idle:
        hlt                     ; sleep until the next tick or key
        jmp main_loop

quit:
        cli
        xor ax, ax
        mov es, ax
        mov ax, [old_keyboard]
        mov [es:KEYBOARD_VECTOR], ax
        mov ax, [old_keyboard + 2]
        mov [es:KEYBOARD_VECTOR + 2], ax
        sti
        mov ax, 4C00h           ; end, exit status 0
        int 21h
.no_dos:                        ; loaded without DOS: nothing to return to
        hlt
        jmp .no_dos

; int 09h: the previous handler reads and acknowledges the key; then the flags it left are noted.
keyboard_hook:
        pushf
        call far [cs:old_keyboard]
        push ax
        push ds
        mov ax, BDA
        mov ds, ax
        mov al, [SHIFT_FLAGS]
        mov [cs:seen_flags], al
        pop ds
        pop ax
        iret

; Redraws the status line when the flags or the tick count moved.
show_status:
        push es
        mov ax, BDA
        mov es, ax
        mov dx, [es:TICK_COUNT]
        mov cx, [es:TICK_COUNT + 2]
        pop es
        mov al, [seen_flags]
        cmp al, [shown_flags]
        jne .draw
        cmp dx, [shown_ticks]
        je .done
.draw:
        mov [shown_flags], al
        mov [shown_ticks], dx
        mov di, status_flags
        call hex_byte
        mov di, status_ticks
        mov ax, cx
        call hex_word
        mov ax, dx
        call hex_word
        mov si, status_text
        mov dx, STATUS_ROW << 8
        mov bl, ATTR_STATUS
        call write_at
.done:
        ret

; Scrolls the echo rows up and writes the key in AX on the bottom row.
echo_key:
        push ax
        mov ax, 0601h           ; scroll up one line
        mov bh, ATTR_TEXT
        mov cx, FIRST_ECHO_ROW << 8
        mov dx, (LAST_ROW << 8) | LAST_COLUMN
        int 10h
        pop ax
        push ax
        mov di, echo_ascii
        call hex_byte
        mov al, ah
        mov di, echo_scan
        call hex_byte
        pop ax
        cmp al, ' '             ; control codes and ASCII 0 show as a blank
        jae .printable
        mov al, ' '
.printable:
        mov [echo_char], al
        mov si, echo_text
        mov dx, LAST_ROW << 8
        mov bl, ATTR_TEXT
        call write_at
        ret

; Writes the zero-terminated string at SI with int 10h 0Eh at the cursor.
teletype_string:
        lodsb
        or al, al
        jz .done
        mov ah, 0Eh
        mov bx, ATTR_TEXT
        int 10h
        jmp teletype_string
.done:
        ret

; Writes the zero-terminated string at SI in attribute BL at row DH, column DL, with int 10h 13h
; (the cursor stays where the echo left it).
write_at:
        mov bp, si
        xor cx, cx
.count:
        cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .count
.write:
        mov ax, 1300h
        xor bh, bh
        int 10h
        ret

; Writes AX (hex_word) or AL (hex_byte) as hexadecimal digits at DI, advancing DI.
hex_word:
        push ax
        mov al, ah
        call hex_byte
        pop ax
hex_byte:
        push ax
        shr al, 4
        call hex_digit
        pop ax
        push ax
        and al, 0Fh
        call hex_digit
        pop ax
        ret
hex_digit:
        add al, '0'
        cmp al, '9'
        jbe .store
        add al, 'A' - '9' - 1
.store:
        mov [di], al
        inc di
        ret

title:          db "KBDTEST: keys are echoed with their codes; Esc ends.", 0
status_text:    db "0040:0017 shift flags "
status_flags:   db "00   0040:006C ticks "
status_ticks:   db "00000000", 0
echo_text:      db "ascii "
echo_ascii:     db "00  scan "
echo_scan:      db "00  char '"
echo_char:      db " '", 0

old_keyboard:   dd 0
seen_flags:     db 0
shown_flags:    db 0FFh         ; nothing shown yet: the first pass draws
shown_ticks:    dw 0FFFFh
