# The two commands of the README. Build folders live under build/.
BUILD_RELEASE := build/release
JOBS          ?= $(shell nproc)

.PHONY: run test setup build clean install uninstall

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDELGRAM_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

DEMO          := build/demo

run: build
	./scripts/render-demo $(BUILD_RELEASE) $(DEMO)

# The tests run in three stages (scripts/test-stages says which and why), each in a build folder of its own;
# the last lines name each stage with its wall time.
test: setup
	JOBS=$(JOBS) ./scripts/test-stages

clean:
	rm -rf build

# ---- VST 2.4 plug-in: Wendelgram.so and its data folder in ~/.vst/ (make install runs install-vst2 too).
# The data folder installed is the build's (the shipped files with the editor's fonts), never the source
# folder, which has no fonts. Uninstalling removes the shipped files only: the user's presets inside the
# data folder stay.
VST2_DIR ?= $(HOME)/.vst
.PHONY: install uninstall install-vst2 uninstall-vst2
install: install-vst2
uninstall: uninstall-vst2
install-vst2: build
	mkdir -p $(VST2_DIR)/Wendelgram.data
	install -m 755 $(BUILD_RELEASE)/vst/Wendelgram.so $(VST2_DIR)/Wendelgram.so
	cp -R $(BUILD_RELEASE)/vst/Wendelgram.data/. $(VST2_DIR)/Wendelgram.data/
uninstall-vst2:
	rm -f $(VST2_DIR)/Wendelgram.so
	cd data/Wendelgram.data && find . -type f -exec rm -f "$(VST2_DIR)/Wendelgram.data/{}" \;
	rm -rf $(VST2_DIR)/Wendelgram.data/Fonts
	if [ -d $(VST2_DIR)/Wendelgram.data ]; then find $(VST2_DIR)/Wendelgram.data -depth -type d -empty -delete; fi
# ---- end of the VST 2.4 plug-in

# ---- VST3 plug-in: the bundle into the per-user VST3 folder, with the data folder inside it, beside the
# library, where the plug-in looks for it first.
VST3_BUNDLE := Wendelgram.vst3
VST3_DIR    ?= $(HOME)/.vst3

.PHONY: install-vst3 uninstall-vst3
install-vst3: build
	rm -rf $(VST3_DIR)/$(VST3_BUNDLE)
	mkdir -p $(VST3_DIR)
	cp -R -L $(BUILD_RELEASE)/$(VST3_BUNDLE) $(VST3_DIR)/

uninstall-vst3:
	rm -rf $(VST3_DIR)/$(VST3_BUNDLE)

install: install-vst3
uninstall: uninstall-vst3
# ---- end of the VST3 plug-in
