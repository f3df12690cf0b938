/* The report font's bytes, read into the binary when it is built. */
    .section .rodata
    .global hb_report_font_begin
    .global hb_report_font_end
    .balign 16
hb_report_font_begin:
    .incbin HOURBEACON_REPORT_FONT_PATH
hb_report_font_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
