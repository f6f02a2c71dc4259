/* A stand-in for the older C++ runtime a large host ships and loads before
 * any plug-in: a library named libstdc++.so.6 that offers only the oldest
 * symbol versions (GLIBCXX_3.4, CXXABI_1.3). Once it is in the process, a
 * plug-in that needs the system's newer runtime cannot be opened. */
const char kelva_old_cxx_runtime[] = "GLIBCXX_3.4";
const char kelva_old_cxx_abi[] = "CXXABI_1.3";
