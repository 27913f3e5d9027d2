// Counts the allocations made through operator new, on any thread, between
// StartCountingAllocations and StopCountingAllocations. Linked into a test
// program, it replaces the program's operator new and delete.
#pragma once

void StartCountingAllocations();
int StopCountingAllocations();
