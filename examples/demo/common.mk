# Shared by every Makefile of the demo. Each one sets TOP, the relative path from its own folder
# to this one, before including this file.
#
# CC defaults to the toolchain's tcc.exe (built by scripts/toolchain into out/toolchain/bin),
# found relative to this folder, so each folder also builds on its own with "make".
# To use another compiler, pass it on make's command line with a path that holds in every
# folder, e.g. make CC=Z:/opt/tcc/tcc.exe; it is handed on to the sub-makes.
ifeq ($(origin CC),default)
CC = $(patsubst ./%,%,$(TOP)/../../out/toolchain/bin/tcc.exe)
endif
CFLAGS ?= -Wall

# Keep going after a failed compile, so that one build shows every error.
MAKEFLAGS += -k

%.o: %.c
	$(CC) $(CFLAGS) -c $< -o $@
