// zelvor-info FILE...: for a scene, its frames, objects, lights, cameras and
// the pictures and precalculation file it needs; for an object, the same per
// layer; for a DAT1 archive, its entries. Files are found exactly as the
// player finds them. Exit status 0 when everything was found, 1 when
// something is missing or refused (each reason on standard error as the
// player logs it), 2 for a usage mistake.
#pragma once

constexpr int kInfoExitOk = 0;
constexpr int kInfoExitProblems = 1;
constexpr int kInfoExitUsage = 2;

int infoToolRun(int argc, char** argv);
