# The README's commands: `make demo` and `make test`; a plain `make` builds.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

DEMO_HOME ?= $(CURDIR)/$(BUILD_DIR)/demo-home

# A word for the shell, in single quotes, whatever the text holds: the
# folders may be named with spaces, quotes or letters of any writing.
shell_word = '$(subst ','\'',$(1))'
build_dir := $(call shell_word,$(BUILD_DIR))
sanitize_dir := $(call shell_word,$(SANITIZE_DIR))

# Runs the tests of the build folder $(1), then lists those skipped and
# why; the tests' status is the recipe's, unless the list fails it.
run_tests = rm -rf $(call shell_word,$(1)/test-results); \
	(cd $(call shell_word,$(1)) && ctest --output-on-failure -j $(JOBS)); status=$$?; \
	scripts/skipped-tests $(call shell_word,$(1)/test-results) && exit $$status

# What the demo runs, and what `make install` installs: the host, the tool
# that reads native files back, and the three modules the host registers
# (the server, the GAML reader and writer).
demo_targets := gaml2kov_host kovinfo gaml2kov gamlreader gamlwriter

# The build's make says nothing of the folders it enters and leaves.
MAKEFLAGS += --no-print-directory

# Where `make install` puts the programs, the modules and the documents;
# DESTDIR, where given, goes before it, as packagers stage an install. Both
# are taken as written, whatever they hold (a "$" too), and reach the
# recipes through the environment, which carries every character. A make
# expands them as given, running a "$(shell ...)" they hold, where it
# hands them on to its recipes itself, or where they reach the make of the
# build as words of its command line: neither is let happen. The two
# variables that carry them are this file's own, whatever a command line
# or the environment sets them to: only PREFIX and DESTDIR name where.
PREFIX ?= /usr/local
unexport PREFIX DESTDIR
ifneq ($(filter command,$(foreach name,PREFIX DESTDIR gaml2kov_prefix gaml2kov_destdir,$(origin $(name)))),)
MAKEOVERRIDES :=
endif
override export gaml2kov_prefix := $(value PREFIX)
override export gaml2kov_destdir := $(value DESTDIR)

.PHONY: deps configure build build-demo test configure-sanitize build-sanitize test-sanitize clean demo
.PHONY: install install-built uninstall

# Everything the tests and the demo run, and the benchmarks.
build: configure
	cmake --build $(build_dir) -j $(JOBS)

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(build_dir) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build-demo: configure
	cmake --build $(build_dir) -j $(JOBS) --target $(demo_targets)

# Each ends with a line saying how many tests were skipped and why.
test: build
	$(call run_tests,$(BUILD_DIR))

# The sanitized tests and the fuzz targets share one build, with clang, of a
# library built for both (AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage).
configure-sanitize: deps
	cmake -S . -B $(sanitize_dir) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF >/dev/null

build-sanitize: configure-sanitize
	cmake --build $(sanitize_dir) -j $(JOBS) --target tests

test-sanitize: build-sanitize
	$(call run_tests,$(SANITIZE_DIR))

# Converts the example documents in a fresh $(DEMO_HOME) and prints what the
# library reads back from the native files.
demo: build-demo
	examples/run-demo $(build_dir) $(call shell_word,$(DEMO_HOME))

# Builds what is installed, as build-demo does, then installs it
# (scripts/install). The programs are installed without the debugging
# information that names the build folder. install-built installs what is
# built as it is.
install_built = @scripts/install "$$gaml2kov_destdir" "$$gaml2kov_prefix" $(build_dir)

install: build-demo
	$(install_built)

install-built:
	$(install_built)

uninstall:
	@scripts/uninstall "$$gaml2kov_destdir" "$$gaml2kov_prefix"

clean:
	rm -rf $(build_dir) $(sanitize_dir)

.PHONY: fuzz fuzz-smoke
fuzz: configure-sanitize
	cmake --build $(sanitize_dir) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz
	scripts/fuzz-smoke $(sanitize_dir)
