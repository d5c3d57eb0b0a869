/* A shared library without any of the symbols a caller looks for: it stands
   for a broken or foreign installation of a library loaded at run time. */
int zv_stub_library_marker;
