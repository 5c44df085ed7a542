/* Temporary stand-in until the tape module exists.
 *
 * tape.h - what start-up and shutdown call of tape images. */
#ifndef ZEMU_STORAGE_TAPE_H
#define ZEMU_STORAGE_TAPE_H

int tape_image_attach(unsigned int unit, const char *name);
int tape_image_detach(unsigned int unit);
/* Creating a new tape image fails (-1) while no images exist. */
int tape_image_create(const char *name);
void tape_shutdown(void);

#endif
