; GRAFMODE.COM: a test fixture that switches the display to graphics mode 13h and waits for a
; key through the BIOS (DOS idle meanwhile); then it ends.
bits 16
cpu 8086
org 0x100

start:
    mov ax, 0x0013
    int 0x10
    xor ah, ah
    int 0x16
    mov ax, 0x4C00
    int 0x21
