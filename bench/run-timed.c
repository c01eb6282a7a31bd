// Runs a command once and prints "WALL_MS MAX_RSS_KB EXIT" on one line: the wall time from just before
// the spawn to the end of the wait, and the peak resident size of the command (its own or that of a
// child it waited for, whichever is larger), from wait4.
// Usage: run-timed [-o OUT] [-E ERR] [-t NAME] [-T SECONDS] -- COMMAND ARGS...
//   -o / -E: the command's stdout / stderr go to these files (default /dev/null);
//   -t NAME: NAME is set to the CLOCK_MONOTONIC time of the spawn in ms, for a command that times
//            itself from its exec;
//   -T SECONDS: the command's process group is killed after this long (EXIT is then 137).
// The command runs in a process group of its own, so that a time-out ends its children too.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static pid_t child;
static void on_alarm(int sig) {
  (void)sig;
  kill(-child, SIGKILL);
}

int main(int argc, char** argv) {
  const char* out = "/dev/null";
  const char* err = "/dev/null";
  const char* stamp = NULL;
  unsigned limit = 0;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    if (i + 1 >= argc) break;
    if (!strcmp(argv[i], "-o")) out = argv[++i];
    else if (!strcmp(argv[i], "-E")) err = argv[++i];
    else if (!strcmp(argv[i], "-t")) stamp = argv[++i];
    else if (!strcmp(argv[i], "-T")) limit = (unsigned)atoi(argv[++i]);
    else break;
  }
  if (i >= argc - 1 || strcmp(argv[i], "--") != 0) {
    fprintf(stderr, "usage: run-timed [-o OUT] [-E ERR] [-t NAME] [-T SECONDS] -- COMMAND ARGS...\n");
    return 2;
  }
  char** command = argv + i + 1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  signal(SIGALRM, on_alarm);

  double t0 = now_ms();
  if (stamp) {
    char text[64];
    snprintf(text, sizeof text, "%.3f", t0);
    setenv(stamp, text, 1);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, command[0], &actions, &attr, command, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    fprintf(stderr, "run-timed: cannot start %s: %s\n", command[0], strerror(rc));
    return 127;
  }
  child = pid;
  if (limit) alarm(limit);
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 1;
  double wall = now_ms() - t0;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.1f %ld %d\n", wall, usage.ru_maxrss, code);
  return 0;
}
