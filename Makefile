# The README's commands: `make test` and `make demo`.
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

.PHONY: deps configure build test configure-sanitize build-sanitize test-sanitize clean demo

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(build_dir) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(build_dir) -j $(JOBS)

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
demo: build
	examples/run-demo $(build_dir) $(call shell_word,$(DEMO_HOME))

clean:
	rm -rf $(build_dir) $(sanitize_dir)

.PHONY: fuzz fuzz-smoke
fuzz: configure-sanitize
	cmake --build $(sanitize_dir) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz
	scripts/fuzz-smoke $(sanitize_dir)
