// The machine model of the maker's own PCs: the model code in a file of the
// maker's utility folder on drive C, named by the updatable data file or,
// without it, by the built-in table.
#pragma once

// Capacity of each output of GetMachineModel; a text is cut to one less.
constexpr int kMachineModelChars = 128;

// The files read, through the drive mapping.
constexpr const char* kMachineModelFile = "c:\\hldut\\model.hmd";
constexpr const char* kMachineModelDataFile = "c:\\hldut\\hdid.dat";

// Fills the four buffers (each kMachineModelChars): the model code (the
// model file's first line, untrimmed), product name, model numbers and
// extra text. 1 when a model was identified, 0 otherwise.
int GetMachineModel(char* code, char* product, char* numbers, char* extra);
