// zelvor-pack commands: create, list and extract DAT1 archives. Exit status 0
// on success, 2 for a usage mistake, 1 for unreadable input or a damaged
// archive; every error is one line on standard error.
#pragma once

constexpr int kPackExitOk = 0;
constexpr int kPackExitDamaged = 1;
constexpr int kPackExitUsage = 2;

int packToolRun(int argc, char** argv);
