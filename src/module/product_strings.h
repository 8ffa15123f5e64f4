// The product's strings in the DLL's version resource, which release_version_tests reads back.
// Plain literals only: the resource compilers read this file too. The copyright holder is the
// company, as in the license.
#pragma once

#define ZPT_PRODUCT_NAME "Zanfor PDF Tools"
#define ZPT_COMPANY_NAME "the Zanfor PDF Tools authors"
#define ZPT_LEGAL_COPYRIGHT "Copyright (c) 2026-2027 the Zanfor PDF Tools authors. MIT License."
