// The host library: load a filter, wrap files, drive documents into writers.
#ifndef SWHOST_SWHOST_H
#define SWHOST_SWHOST_H

#include "swhost/batch.h"
#include "swhost/code_page.h"
#include "swhost/convert.h"
#include "swhost/digest.h"
#include "swhost/document.h"
#include "swhost/document_model.h"
#include "swhost/drive.h"
#include "swhost/filter_info.h"
#include "swhost/filter_library.h"
#include "swhost/host_file.h"
#include "swhost/identify.h"
#include "swhost/input.h"
#include "swhost/output_file.h"
#include "swhost/paragraphs.h"
#include "swhost/printable.h"
#include "swhost/printer_fonts.h"
#include "swhost/sink.h"
#include "swhost/trace.h"
#include "swhost/version.h"
#include "swhost/writers.h"

#endif
