BUILD_DIR ?= build
SAN_BUILD_DIR ?= build-sanitize
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
# Per-input limit in seconds; a loaded machine needs more, as libFuzzer measures wall time.
FUZZ_TIMEOUT ?= 10
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test format check-format bench fuzz package clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/app/larkspire

# The Debian package, $(BUILD_DIR)/larkspire_VERSION_ARCH.deb; install it with apt install ./$(BUILD_DIR)/larkspire_*.deb
package: build
	cmake --build $(BUILD_DIR) --target package

# The whole suite runs twice: in the normal build, then in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks, -O1 -g1 to keep it affordable), where any report fails its test.
SAN_CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPIRE_SANITIZE=ON -DLARKSPIRE_BUILD_BENCH=OFF
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizer/ubsan.supp

# Formats every C++ file as .clang-format says.
format: deps
	./scripts/check-format --fix

check-format: deps
	./scripts/check-format

test: check-format build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD_DIR) $(SAN_CMAKE_FLAGS)
	cmake --build $(SAN_BUILD_DIR) -j $(JOBS)
	cd $(SAN_BUILD_DIR) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# Each fuzz target runs FUZZ_SECONDS on its seed corpus; what it learns stays in $(FUZZ_BUILD_DIR)/corpus and a
# crash-*, timeout-*, leak-* or oom-* file in $(FUZZ_BUILD_DIR)/findings stops the run. Argument per target: max_len.
FUZZ_TARGETS ?= audit_page:65536 robots:65536 robots_rules:65536 llms_txt:65536 page_text:65536 schema_detection:65536 model_answers:16384 \
                ndjson_stream:65536 \
                project_file:16384 page_address:1024 task_key:1024 head_placement:256
fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DLARKSPIRE_FUZZ=ON -DLARKSPIRE_BUILD_TESTS=OFF -DLARKSPIRE_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	@set -e; mkdir -p $(FUZZ_BUILD_DIR)/findings; for entry in $(FUZZ_TARGETS); do \
		t=$${entry%%:*}; len=$${entry##*:}; mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t; \
		dict=; case $$t in audit_page|page_text|schema_detection) dict=-dict=fuzz/markup.dict;; esac; \
		echo "== fuzz_$$t for $(FUZZ_SECONDS) s (max_len $$len)"; \
		$(FUZZ_BUILD_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$len -timeout=$(FUZZ_TIMEOUT) $$dict \
			-rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD_DIR)/findings/$$t- \
			$(FUZZ_BUILD_DIR)/corpus/$$t fuzz/corpus/$$t > $(FUZZ_BUILD_DIR)/findings/$$t.log 2>&1 || true; \
		grep -E '^(Done|stat::number_of_executed_units|SUMMARY|Test unit written)' $(FUZZ_BUILD_DIR)/findings/$$t.log || true; \
		if ls $(FUZZ_BUILD_DIR)/findings/$$t-* >/dev/null 2>&1; then echo "fuzz_$$t found:"; ls $(FUZZ_BUILD_DIR)/findings/$$t-*; exit 1; fi; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
