#include "support/eventually.h"
