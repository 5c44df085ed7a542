/* host.h - program entry, exit and the host services of this platform.
 * See host.cpp. */
#ifndef ZEMU_HOST_H
#define ZEMU_HOST_H

#include <cstddef>
#include <cstdio>

/* The program above the host services: its start-up, its shutdown and its
   console mode. The program's entry registers it before host_main; tests
   that start the host as the program does register it too. */
typedef struct host_program_s {
    int (*startup)(int argc, char **argv); /* main_startup: -1, or never returns */
    void (*shutdown)(void);                /* machine_shutdown, from the exit handler */
    int (*console_mode)(void);             /* non-zero: console mode, run headless */
} host_program_t;

/* Copies the record in. */
void host_set_program(const host_program_t *program);

/* Program entry: returns what the program's start-up returns (-1 on a
   start-up failure, also without a registered program; on success it never
   returns). */
int host_main(int argc, char **argv);

/* First start-up step: starts the display library (headless without a
   display or in console mode), keeps argv[0], makes the program directory
   absolute, saves the working directory and registers its restoration at
   exit. Returns 0. */
int host_startup(int *argc, char **argv);

/* Exit handler registered by main_startup: ignores SIGINT, logs
   "\nExiting...", shuts the machine down (the program's shutdown) and
   prints a newline. */
void host_exit_handler(void);

/* Installs the fatal-signal handling; a non-zero do_core_dump keeps the
   system's default actions (SIGINT is ignored in every case). */
void host_set_signals(int do_core_dump);

/* Logs "Received signal %d." and ends the program with -1 through the
   exit handlers. Runs on the emulation thread (see platform_poll). */
void host_fatal_signal(int signo);

/* Exit handler: changes back to the start directory. */
void host_restore_cwd(void);

/* Shutdown step of machine_shutdown; nothing to do. */
void host_shutdown(void);

/* printf-style output to standard output (start-up and option messages). */
int host_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* printf-style output to standard error: why the start-up failed (option
   errors, a start-up step that failed), so a user sees it also when the
   standard output goes elsewhere. */
int host_error_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Base name of argv[0] up to its first "." as a new string (caller frees). */
char *host_program_name(void);

/* Absolute directory of the program (cached; do not free). */
const char *host_boot_path(void);

/* The default system-file search path, computed once from the boot path and
   the machine name of the first call (cached; do not free). */
const char *host_default_sysfile_path(const char *machine_name);

/* 1 when the path is relative: not NULL and not beginning with "/". */
int host_path_is_relative(const char *path);

/* *result = the absolute, canonical form of name (a copy of name when it
   cannot be expanded), as a new string. Returns 0. */
int host_expand_path(char **result, const char *name);

/* The path with its extension replaced by "BAK", as a new string. */
char *host_backup_name(const char *path);

int host_mkdir(const char *path, int mode);

/* *len = size in bytes, *isdir = 1 for a directory; -1 (outputs untouched)
   when the status cannot be read. */
int host_stat(const char *path, size_t *len, unsigned int *isdir);

/* New strings: boot path + "/zemurc" (both), boot path + "/C64.zfl". */
char *host_default_config_name(void);
char *host_default_config_save_name(void);
char *host_default_fliplist_name(void);

/* Opens boot path + "/zemu.log" for writing, replacing an earlier file;
   NULL, after one warning on standard error with the name and the reason,
   when it cannot be created. */
FILE *host_open_default_log(void);

/* Receives each log line while no log output is open: writes the prefix,
   the text and a line feed to standard error. 0, or -1 when that fails. */
int host_default_logger(const char *prefix, const char *text);

/* Creates a new empty temporary file (mode 0600) and returns its name as a
   new string, or NULL when none could be created. The directory is $temp,
   else $tmp, else $TMPDIR, else /tmp. */
char *host_tmp_name(void);

/* Arguments for a spawned program, as new strings. host_quote_filename
   turns a name beginning with "-" into "./-name" so it cannot be taken for
   an option; host_quote_parameter copies. */
char *host_quote_filename(const char *name);
char *host_quote_parameter(const char *text);

/* 1 for names ending in ".gz", ".z" or a three-letter extension ending
   in "z" (any case); else 0. */
int host_name_is_gzip(const char *name);

/* Runs name (searched along PATH) with the NULL-terminated argument vector
   argv (argv[0] is the program name) and waits for it. Standard output and
   standard error of the child go to the named files (created or truncated)
   when given. Returns the exit status, or -1 when the program cannot be run
   or a file cannot be opened. Never uses a shell. */
int host_spawn(const char *name, char **argv, const char *stdout_redir, const char *stderr_redir);

/* Prints the option list for "-help": a heading, then per option its name,
   its parameter name when it takes one, and its description. Returns 0. */
struct cmdline_option_s;
int host_cmdline_show_help(unsigned int num_options, const struct cmdline_option_s *options);

/* Takes argv[0] as the program path: program name, absolute boot path;
   the cached system-file path is dropped. Called by host_startup. */
void host_init_paths(const char *argv0);

#endif
