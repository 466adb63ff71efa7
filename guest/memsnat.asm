; MEMSNAT.COM: the resident tool's own x86 part. The start-up code hands over to the installer
; form on the host; the handlers decide when the pop-up opens and chain to the handlers that
; were there before. The host part of the tool finds this copy by its code segment and reads and
; writes the records below at their fixed offsets.
bits 16
cpu 386                               ; the tool runs on an 80386 or later: near conditional jumps
org 0x100

%include "memsnat_layout.inc"

; The DOS functions it calls: AH at int 21h.
dos_display_string equ 0x09           ; DS:DX = text ending in "$"
dos_set_vector     equ 0x25           ; AL = interrupt, DS:DX = handler
dos_keep_process   equ 0x31           ; terminate and stay resident: AL = status, DX = paragraphs
dos_get_vector     equ 0x35           ; AL = interrupt; ES:BX = its handler
dos_free_memory    equ 0x49           ; ES = the block
dos_exit           equ 0x4C           ; AL = status

keyboard_flags     equ 0x0417         ; BIOS keyboard flags, read as 0000:0417
right_shift_bit    equ 0x01
ctrl_bit           equ 0x04
divide_error_interrupt equ 0x00
divide_error_status equ 3
pic_command        equ 0x20
pic_read_in_service equ 0x0B          ; OCW3: the next read of the command port gives the ISR
pic_read_requested equ 0x0A           ; OCW3: back to the IRR, what a read gives by default
; A hotkey that came while DOS was busy waits this many timer ticks (about a second) for a
; moment when the pop-up may open. Long enough to outlast the DOS calls that keep a program
; busy for a moment; short enough that a pop-up the user has given up on does not appear
; seconds later over whatever the user does by then.
pending_ticks      equ 18

; Tests the condition on register %1 (register_ax .. register_ds) against the captured
; register; a failed one ends the test at .chain. ES= and DS= count from the caller's code
; segment, the CS its INT pushed (BP = SP on the handler's frame): a program's segments lie at
; fixed distances from its code, wherever DOS loaded it.
%macro test_condition 1
    cmp byte [trigger_table + %1 * condition_bytes], 0
    je %%skip
    mov ax, [trigger_table + %1 * condition_bytes + 1]
%if %1 >= register_es
    add ax, [bp + frame_cs]           ; [bp + 20]: the caller's CS, above its IP
%endif
    cmp ax, [captured_registers + %1 * 2]
    jne .chain
%%skip:
%endmacro

; The handlers' frame: the caller's registers, BP last, on top of the IP, CS and FLAGS that
; the interrupt pushed. With BP = SP the words lie at the frame_ offsets of the layout:
;   [bp +  0] BP    [bp +  2] DI    [bp +  4] SI    [bp +  6] DS    [bp +  8] ES
;   [bp + 10] DX    [bp + 12] CX    [bp + 14] BX    [bp + 16] AX
;   [bp + 18] IP    [bp + 20] CS    [bp + 22] FLAGS                 (the interrupt's)
%macro push_frame 0
    push ax
    push bx
    push cx
    push dx
    push es
    push ds
    push si
    push di
    push bp
%endmacro

; Opens the pop-up with popup_open set around it; AX comes back popup_refused when another
; copy's pop-up is open. The frame must be on top of the stack: the host reads the interrupted
; program's registers from it.
%macro open_popup 1
    mov word [popup_open], 1
    mov al, %1
    int trap_interrupt
    db tool_popup_service
    mov word [popup_open], 0
%endmacro

; After a confirmed uninstall the handler that opened the pop-up is the last of the program to
; run: the block goes back to DOS only now, when nothing but the return still uses it.
%macro release_if_uninstalled 0
    cmp word [release_on_return], 0
    je %%kept
    mov es, [psp_segment]
    mov ah, dos_free_memory
    int 0x21
%%kept:
%endmacro

%macro pop_frame 0
    pop bp
    pop di
    pop si
    pop ds
    pop es
    pop dx
    pop cx
    pop bx
    pop ax
%endmacro

; Pads up to a record's fixed offset; a negative count (a record that grew into the next) is a
; build error.
%macro place_at 1
    times (%1) - 0x100 - ($ - $$) db 0
%endmacro

start:
    jmp near entry

    place_at signature_offset
    db "MEMSNAT", 0
    place_at hotkey_entry_offset
    dw hotkey_handler
    place_at trigger_entry_offset
    dw trigger_handler
    place_at idle_entry_offset
    dw idle_handler
    place_at timer_entry_offset
    dw timer_handler

    place_at trigger_table_offset
trigger_table:                        ; a condition per register: enabled byte, value word
    times (register_ds + 1) * condition_bytes db 0
    place_at interrupt_number_offset
interrupt_number: dw 0
    place_at trigger_given_offset
trigger_given:    dw 0

    place_at resident_state_offset
    place_at indos_flag_offset
indos_flag:               dd 0
    place_at previous_keyboard_vector_offset
previous_keyboard_vector: dd 0
    place_at previous_trigger_vector_offset
previous_trigger_vector:  dd 0
    place_at trigger_hooked_offset
trigger_hooked:           dw 0
    place_at popup_open_offset
popup_open:               dw 0

    place_at release_on_return_offset
release_on_return: dw 0
    place_at psp_segment_offset
psp_segment: dw 0
    place_at previous_idle_vector_offset
previous_idle_vector:  dd 0
    place_at previous_timer_vector_offset
previous_timer_vector: dd 0
    place_at popup_pending_offset
popup_pending: dw 0
    place_at saved_vectors_offset
saved_vectors: times 4 dd 0

; Beyond the file, in the memory DOS gave the program with the rest of its block.
transfer_area      equ transfer_area_offset
captured_registers equ captured_registers_offset
chaining_slot      equ chaining_slot_offset
stack_top          equ stack_top_offset

    place_at code_offset

; ---------------------------------------------------------------------------------------------
; hotkey_handler: int 09h. The previous handler takes the key first, so the flags byte read
; afterwards already shows it. A hotkey that finds DOS busy, or another copy's pop-up open, is
; remembered for a while: the idle and timer handlers open the pop-up at the next safe moment.
; One pressed inside this copy's own pop-up is dropped, or it would reopen the pop-up after Exit.
hotkey_handler:
    push_frame
    mov bp, cs
    mov ds, bp
    pushf
    call far [previous_keyboard_vector]
    xor ax, ax
    mov es, ax
    mov al, [es:keyboard_flags]
    and al, right_shift_bit | ctrl_bit
    cmp al, right_shift_bit | ctrl_bit
    jne .leave
    cmp word [popup_open], 0
    jne .leave
    les bx, [indos_flag]
    cmp byte [es:bx], 0
    jne .remember
    open_popup popup_from_interrupt
    cmp ax, popup_refused
    je .remember
    release_if_uninstalled
    jmp short .leave
.remember:
    mov word [popup_pending], pending_ticks
.leave:
    pop_frame
    iret

; ---------------------------------------------------------------------------------------------
; idle_handler: int 28h, which DOS calls while it waits for a key inside a call. The file calls
; the pop-up makes are safe there, so a remembered hotkey opens it now, InDOS flag or not.
idle_handler:
    push_frame
    mov bp, cs
    mov ds, bp
    pushf
    call far [previous_idle_vector]
    cmp word [popup_pending], 0
    je .leave
    cmp word [popup_open], 0
    jne .leave
    open_popup popup_from_idle
    cmp ax, popup_refused
    je .leave                         ; still remembered: the other pop-up may close in time
    mov word [popup_pending], 0
    release_if_uninstalled
.leave:
    pop_frame
    iret

; ---------------------------------------------------------------------------------------------
; timer_handler: int 08h. A remembered hotkey opens the pop-up once DOS is idle, unless the
; tick came inside another hardware interrupt's handler: with that line still in service the
; keyboard could not reach the pop-up. Each tick that cannot open it uses one of its ticks.
timer_handler:
    push_frame
    mov bp, cs
    mov ds, bp
    pushf
    call far [previous_timer_vector]  ; the tick is counted and acknowledged first
    cmp word [popup_pending], 0
    je .leave
    cmp word [popup_open], 0
    jne .wait
    les bx, [indos_flag]
    cmp byte [es:bx], 0
    jne .wait
    mov al, pic_read_in_service
    out pic_command, al
    in al, pic_command
    mov ah, al
    mov al, pic_read_requested
    out pic_command, al
    test ah, ah
    jnz .wait
    open_popup popup_from_interrupt
    cmp ax, popup_refused
    je .wait
    mov word [popup_pending], 0
    release_if_uninstalled
    jmp short .leave
.wait:
    dec word [popup_pending]
.leave:
    pop_frame
    iret

; ---------------------------------------------------------------------------------------------
; trigger_handler: the trigger interrupt. Captures the caller's registers, tests the conditions
; in one pass without a call, and always passes the call on with the caller's registers and
; flags. A call that does not match never leaves this code.
trigger_handler:
    push_frame
    mov bp, cs
    mov ds, bp
    mov [captured_registers + register_ax * 2], ax
    mov [captured_registers + register_bx * 2], bx
    mov [captured_registers + register_cx * 2], cx
    mov [captured_registers + register_dx * 2], dx
    mov [captured_registers + register_si * 2], si
    mov [captured_registers + register_di * 2], di
    mov bp, sp                        ; BP = SP on the frame (see push_frame) up to .chain
    mov ax, [bp + frame_bp]           ; the caller's BP, ES and DS are in the frame only
    mov [captured_registers + register_bp * 2], ax
    mov ax, [bp + frame_es]
    mov [captured_registers + register_es * 2], ax
    mov ax, [bp + frame_ds]
    mov [captured_registers + register_ds * 2], ax

    ; One straight pass over the nine conditions; the first that fails ends the test.
    test_condition register_ax
    test_condition register_bx
    test_condition register_cx
    test_condition register_dx
    test_condition register_si
    test_condition register_di
    test_condition register_bp
    test_condition register_es
    test_condition register_ds
    ; Every enabled condition holds: a match only if there was one.
    mov al, [trigger_table + register_ax * condition_bytes]
%assign i register_ax + 1
%rep register_ds
    or al, [trigger_table + i * condition_bytes]
%assign i i + 1
%endrep
    jz .chain
    les bx, [indos_flag]
    cmp byte [es:bx], 0
    jne .chain
    cmp word [popup_open], 0
    jne .chain
    open_popup popup_from_interrupt

.chain:
    ; DS and ES hold the caller's values again at the call: the slot must be reached through CS.
    mov ax, [previous_trigger_vector]
    mov [cs:chaining_slot], ax
    mov ax, [previous_trigger_vector + 2]
    mov [cs:chaining_slot + 2], ax
    cmp word [release_on_return], 0
    jne .release_and_pass_on
    pop_frame
    ; The previous handler runs with the caller's flags, as if called by the caller's own INT.
    push bp
    mov bp, sp
    push word [bp + 6]                ; the caller's FLAGS, behind BP, IP and CS
    popf
    pop bp
    pushf
    call far [cs:chaining_slot]
    ; The caller gets the arithmetic flags (low byte) the previous handler returned, and its own
    ; interrupt, direction, trap and overflow flags back.
    push bp
    push ax
    lahf
    mov bp, sp
    mov [bp + 8], ah                  ; low byte of FLAGS, behind AX, BP, IP and CS
    pop ax
    pop bp
    iret

.release_and_pass_on:
    ; After a confirmed uninstall the block goes back to DOS before the call is passed on, and
    ; the previous handler returns straight to the caller: the call may be one that reuses the
    ; memory (a program load), and nothing may come back into the released block afterwards.
    mov es, [psp_segment]
    mov ah, dos_free_memory
    int 0x21
    pop_frame
    jmp far [cs:chaining_slot]

; ---------------------------------------------------------------------------------------------
; Start-up: DOS enters with CS = DS = ES = SS = the PSP.
entry:
    mov sp, stack_top                 ; the stack lies above everything the program keeps
    mov [psp_segment], es
    mov si, start_up_vectors
    mov di, saved_vectors
    mov cx, 4
.save:
    mov al, [si]
    mov ah, dos_get_vector
    int 0x21
    mov [di], bx
    mov [di + 2], es
    inc si
    add di, 4
    loop .save
    mov dx, divide_error
    mov ax, dos_set_vector << 8 | divide_error_interrupt
    int 0x21

    int trap_interrupt
    db tool_start_service             ; the installer form: AH = stay resident flag, AL = status
    push ax
    call restore_start_up_vectors
    pop ax
    cmp ah, stay_resident_flag
    je .stay_resident
    mov ah, dos_exit                  ; with the installer's status in AL
    int 0x21
.stay_resident:
    ; Keep everything from the PSP up to the stack pointer: code, records, the transfer area and
    ; the part of the stack below SP.
    mov dx, sp
    mov cl, 4
    shr dx, cl
    mov ax, ss
    add dx, ax
    sub dx, [psp_segment]
    mov ax, dos_keep_process << 8     ; status 0
    int 0x21

; The resident program must not leave vectors pointing at start-up code it no longer needs.
restore_start_up_vectors:
    mov si, start_up_vectors
    mov di, saved_vectors
    mov cx, 4
.next:
    mov al, [si]
    mov ah, dos_set_vector
    push ds
    lds dx, [di]
    int 0x21
    pop ds
    inc si
    add di, 4
    loop .next
    ret

divide_error:
    mov ax, cs
    mov ds, ax
    call restore_start_up_vectors
    mov dx, divide_message
    mov ah, dos_display_string
    int 0x21
    mov ax, dos_exit << 8 | divide_error_status
    int 0x21

start_up_vectors: db 0x00, 0x04, 0x05, 0x06
divide_message:   db "Divide error", 13, 10, "$"

; The code must end before the transfer area (and so a page before the records that every trigger
; call writes).
code_end:
    times -((transfer_area_offset - 0x100 - (code_end - $$)) < 0) db 0
