/* main.h - the program's start-up: the ordered registration of settings and
 * options, module initialisation, and the two program-wide modes. See
 * main.cpp. */
#ifndef ZEMU_MAIN_H
#define ZEMU_MAIN_H

/* The program's version, as the log, the text screens and the exit
   message show it. */
#define MAIN_VERSION "0.1.0"

/* Fixed before anything else starts, from arguments that are exactly
   "-console" and "-zsid"; never change afterwards. */
extern int console_mode; /* no user interface and no video */
extern int zsid_mode;    /* SID-player mode */

/* Brings the program from its arguments to the running main CPU: -1 on the
   first failing step; on success it never returns. */
int main_startup(int argc, char **argv);

/* Registers the program with the host services (host_set_program): the
   start-up above, machine_shutdown and console_mode. The program's entry
   calls it before host_main; tests that start the host as the program does
   call it before host_startup. */
void main_register_program(void);

/* The three ordered walks over the modules; 0 or -1 (with a message). */
int init_register_resources(void);
int init_register_options(void);
int init_modules(void);

#endif
