#include "asynctask.h"

using namespace Velmora;

// Out of line so that the vtable and the deleting destructor live in the library.
AbstractAsyncTask::~AbstractAsyncTask() = default;
