// Loads and does nothing: stands in for one of the program's libraries.
extern "C" int appTestModuleMarker()
{
    return 42;
}
