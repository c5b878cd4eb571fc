#include "core/suFileWriter.h"
