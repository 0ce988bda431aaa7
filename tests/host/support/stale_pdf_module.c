/* Stands for the pdf writer's module of another release: its entry has
   another version in its name. */
void *swhost_pdf_writer_0_0_1_0123456789abcdef(void) { return 0; }
